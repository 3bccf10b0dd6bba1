#include "platform/tty/terminal_device.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/descriptor_write.hpp"
#include "platform/terminfo/terminal_environment.hpp"
#include "platform/tty/terminal_signals.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "terminal/control_sequences.hpp"
#include "terminal/screen_renderer.hpp"
#include "terminal/size_notice.hpp"
#include "terminal/terminal_input.hpp"
#include "terminal/terminal_profile.hpp"

namespace torvik::platform::tty {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using terminal::describeTerminal;
using terminal::ScreenRenderer;
using terminal::TerminalInput;
using terminal::TerminalProfile;

struct TerminalSize {
  int rows;
  int columns;
};

std::optional<TerminalSize> terminalSize(int descriptor) {
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return TerminalSize{size.ws_row, size.ws_col};
}

// Error 5 of a terminal that cannot show the picture, with the system's reason or ours.
[[noreturn]] void failToStart(int systemError, std::string reason) {
  throw FatalError(error::illegalFunctionCall, place::setWidth40, systemError)
      .during(Activity::starting)
      .because(std::move(reason));
}

std::string cursorlessReason(std::string_view term) {
  if (term.empty()) return "TERM is not set, so the kind of terminal is unknown";
  return "the terminal TERM=" + std::string(term) + " cannot place the cursor";
}

std::string tooSmallReason(int rows, int columns) {
  return "the terminal is " + std::to_string(columns) + "x" + std::to_string(rows) +
         ", smaller than " + std::to_string(terminal::kLeastColumns) + "x" +
         std::to_string(terminal::kLeastRows);
}

constexpr std::size_t kReadSize = 512;

// The console on a real terminal: the picture on `outputDescriptor`, the keys from
// `inputDescriptor` (-1 when keys do not come from the terminal).
class TerminalDevice final : public ConsoleDevice, public InputWait {
 public:
  TerminalDevice(int inputDescriptor, int outputDescriptor, bool ownsOutput, std::string_view term,
                 TerminalProfile profile, bool mouse);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  void takeOver() override;
  void giveBack() noexcept override;
  ConsoleInput pollInput(const ScreenGrid& grid, bool settled) override;
  void present(const ScreenGrid& grid) override;
  void waitForAnyKey(const ScreenGrid& grid) override;
  void waitUntilReadable(int descriptor) override;
  void doWhenIdle(IdleWork* work) noexcept override { idleWork_ = work; }

 private:
  enum class Wake { input, timeout, signal, hungUp };

  Wake wait(int descriptor, std::optional<Clock::duration> timeout);
  Wake waitUnanswered(int descriptor, std::optional<Clock::duration> timeout) const noexcept;
  void answerSignals();
  [[noreturn]] void endBySignal(int number);
  [[noreturn]] void hangUp();
  void suspend();
  void releaseTerminal() noexcept;
  void retakeTerminal();
  void fitTerminal(bool atStart);
  std::optional<Clock::duration> inputWait() const;
  void readInput();
  bool readAvailable(std::size_t most = kReadSize);
  void advanceInput();
  void takeAnswers();
  void leaveMouse();
  void collectOwedInput() noexcept;
  void saveModes();
  void enterRawModes() const;
  void writeAll(std::string_view bytes);

  int inputDescriptor_;
  int outputDescriptor_;
  bool ownsOutput_;
  std::string term_;  // $TERM, which names the terminal in a failure to take it
  bool mouse_;        // the terminal reports the mouse while it is taken over
  std::string takeOverBytes_;
  std::string giveBackBytes_;  // the signal handlers read it: built once, outlives signals_
  TerminalProfile profile_;
  ScreenRenderer renderer_;
  TerminalInput input_;
  SignalGuard signals_;
  TerminalRescue rescue_{};
  std::string out_;
  const ScreenGrid* lastGrid_ = nullptr;  // the console's grid, which lives for the whole run
  IdleWork* idleWork_ = nullptr;
  bool takenOver_ = false;
  bool refitDue_ = false;  // the size may have changed, or the picture been spoilt: measure
};

}  // namespace

TerminalDevice::TerminalDevice(int inputDescriptor, int outputDescriptor, bool ownsOutput,
                               std::string_view term, TerminalProfile profile, bool mouse)
    : inputDescriptor_(inputDescriptor),
      outputDescriptor_(outputDescriptor),
      ownsOutput_(ownsOutput),
      term_(term),
      mouse_(mouse && inputDescriptor >= 0),
      takeOverBytes_(mouse_ ? terminal::control::kTakeOverWithMouse : terminal::control::kTakeOver),
      giveBackBytes_(std::string(mouse_ ? terminal::control::kMouseOff : "") +
                     std::string(terminal::control::kGiveBack)),
      profile_(profile),
      renderer_(profile),
      input_(profile) {
  out_.reserve(std::size_t{16} * 1024);
}

TerminalDevice::~TerminalDevice() {
  giveBack();
  if (ownsOutput_) ::close(outputDescriptor_);
}

void TerminalDevice::takeOver() {
  if (takenOver_) return;
  if (!profile_.placesCursor) failToStart(0, cursorlessReason(term_));
  if (!terminalSize(outputDescriptor_)) failToStart(errno, {});
  saveModes();
  signals_.install(rescue_);
  takenOver_ = true;
  enterRawModes();
  std::string start(takeOverBytes_);
  // The answers come back as input, so only a terminal that sends the keys is asked.
  if (inputDescriptor_ >= 0) {
    start += input_.ask(Clock::now());
    takeAnswers();
  }
  writeAll(start);
  fitTerminal(true);
}

void TerminalDevice::giveBack() noexcept {
  releaseTerminal();
  signals_.remove();
}

ConsoleInput TerminalDevice::pollInput(const ScreenGrid& grid, bool settled) {
  if (refitDue_) present(grid);  // no key is taken while the terminal may be too small
  if (!input_.mayWait(settled)) {
    // The terminal is asked for more only once the keys read are used up: a paste costs no
    // call per key, and waits in the terminal rather than here.
    if (!input_.hasInput()) {
      if (wait(inputDescriptor_, Clock::duration::zero()) == Wake::input) readInput();
      advanceInput();
    }
    return input_.take().value_or(ConsoleInput{});
  }
  // Nothing can change the picture now until a key, a signal or a resize comes.
  for (bool idleWorkDone = idleWork_ == nullptr;;) {
    present(grid);
    // Input already there, as in a paste, leaves the work to the moment it is all taken.
    if (!idleWorkDone && wait(inputDescriptor_, Clock::duration::zero()) != Wake::input) {
      idleWork_->beforeWaiting();
      idleWorkDone = true;
    }
    if (wait(inputDescriptor_, inputWait()) == Wake::input) readInput();
    advanceInput();
    if (std::optional<ConsoleInput> input = input_.take()) return *input;
  }
}

void TerminalDevice::present(const ScreenGrid& grid) {
  if (!takenOver_) return;
  lastGrid_ = &grid;
  if (refitDue_) fitTerminal(false);
  out_.clear();
  renderer_.render(grid, out_);
  if (!out_.empty()) writeAll(out_);
}

// Without the screen taken over the report was never shown, so there is nothing to wait on.
// Mouse reports are read and passed over however they come, so that none ends the wait and
// no rest of one is left for the shell.
void TerminalDevice::waitForAnyKey(const ScreenGrid& grid) {
  if (!takenOver_ || inputDescriptor_ < 0) return;
  input_.beginKeyWait(Clock::now());
  for (;;) {
    present(grid);
    if (wait(inputDescriptor_, inputWait()) == Wake::input && !readAvailable()) {
      return;  // a terminal that is gone sends no key
    }
    advanceInput();
    if (input_.keyWaitEnded(Clock::now())) return;
  }
}

void TerminalDevice::waitUntilReadable(int descriptor) {
  // A wait on a descriptor that is ready at once lets no signal in: a file, or a pipe that
  // never runs dry, would hold them off for as long as it lasts.
  wait(-1, Clock::duration::zero());
  while (wait(descriptor, std::nullopt) != Wake::input) {
    if (lastGrid_ != nullptr) present(*lastGrid_);
  }
}

// Waits for input on `descriptor` (none for -1), at most `timeout` (no limit for nullopt),
// with the noted signals let in, and answers the signals that came.
TerminalDevice::Wake TerminalDevice::wait(int descriptor, std::optional<Clock::duration> timeout) {
  const Wake wake = waitUnanswered(descriptor, timeout);
  if (wake == Wake::signal) answerSignals();
  if (wake == Wake::hungUp) hangUp();
  return wake;
}

// As `wait`, but a signal is left noted and a terminal that is gone reported, for the caller.
TerminalDevice::Wake TerminalDevice::waitUnanswered(
    int descriptor, std::optional<Clock::duration> timeout) const noexcept {
  pollfd watch{descriptor, POLLIN, 0};
  std::optional<timespec> limit;
  if (timeout) {
    const auto nanoseconds = std::max(std::chrono::nanoseconds(*timeout).count(), 0L);
    limit = timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                     static_cast<long>(nanoseconds % 1'000'000'000)};
  }
  const sigset_t* mask = signals_.installed() ? &signals_.waitMask() : nullptr;
  const int ready = ::ppoll(&watch, 1, limit ? &*limit : nullptr, mask);
  if (ready < 0) return Wake::signal;
  if (ready == 0) return Wake::timeout;
  if ((watch.revents & POLLIN) != 0 || descriptor != inputDescriptor_) return Wake::input;
  return Wake::hungUp;
}

void TerminalDevice::answerSignals() {
  if (!signals_.installed()) return;
  const SignalNotes notes = signals_.takeNotes();
  if (notes.ending != 0) endBySignal(notes.ending);
  if (notes.stop) {
    suspend();
  } else if (notes.continued && takenOver_) {
    // Stopped by something other than this editor: whoever held the terminal meanwhile may
    // have changed its modes and its screen.
    retakeTerminal();
  }
  if (notes.stop || notes.continued || notes.resized) refitDue_ = true;
}

void TerminalDevice::endBySignal(int number) {
  releaseTerminal();
  throw EndedBySignal(number);
}

// Gives the terminal back, stops, and once continued takes it again as it is found then.
void TerminalDevice::suspend() {
  if (!takenOver_) return;
  releaseTerminal();
  signals_.stopUntilContinued();
  saveModes();
  signals_.arm(rescue_);
  takenOver_ = true;
  retakeTerminal();
}

// Puts the terminal's modes and screen back as they were found, with the signals no longer
// doing so.
void TerminalDevice::releaseTerminal() noexcept {
  if (!takenOver_) return;
  collectOwedInput();
  takenOver_ = false;
  signals_.disarm();
  giveTerminalBack(rescue_);
}

// Takes a terminal that someone else may have held meanwhile, so the next picture is drawn
// whole.
void TerminalDevice::retakeTerminal() {
  enterRawModes();
  writeAll(takeOverBytes_);
  renderer_.invalidate();
}

// Returns once the terminal can show the picture, with the next picture to be drawn whole;
// until then a notice says how small it is. Keys wait unread in the terminal, except at start,
// where they are read for an Esc, which gives up with the console's failure to take the
// terminal; the others wait for the picture.
void TerminalDevice::fitTerminal(bool atStart) {
  refitDue_ = false;
  for (;;) {
    const std::optional<TerminalSize> size = terminalSize(outputDescriptor_);
    if (!size) {
      renderer_.invalidate();
      return;
    }
    if (terminal::fitsThePicture(size->rows, size->columns)) {
      renderer_.resize(size->rows, size->columns);
      return;
    }
    writeAll(terminal::sizeNotice(size->rows, size->columns));
    // The wait for a larger window may be long, and edits made just before it are kept.
    if (idleWork_ != nullptr) idleWork_->beforeWaiting();
    do {
      const int keys = atStart && input_.roomForInput() ? inputDescriptor_ : -1;
      if (wait(keys, keys >= 0 ? inputWait() : std::nullopt) == Wake::input) readInput();
      advanceInput();
      if (atStart && input_.givesUpAtSizeNotice()) {
        giveBack();
        failToStart(0, tooSmallReason(size->rows, size->columns));
      }
    } while (!refitDue_);
    refitDue_ = false;
  }
}

// How long a wait for keys may last: until the input has something to settle, else without
// limit.
std::optional<Clock::duration> TerminalDevice::inputWait() const {
  const std::optional<Clock::time_point> due = input_.deadline();
  if (!due) return std::nullopt;
  return std::max(*due - Clock::now(), Clock::duration::zero());
}

void TerminalDevice::readInput() {
  if (!readAvailable()) hangUp();  // end of file or an error: the terminal is gone
}

// Feeds what the terminal sent, `most` bytes at most; false when it is gone.
bool TerminalDevice::readAvailable(std::size_t most) {
  std::array<char, kReadSize> buffer{};
  const ssize_t count = ::read(inputDescriptor_, buffer.data(), std::min(most, buffer.size()));
  if (count > 0) {
    input_.feed({buffer.data(), static_cast<std::size_t>(count)}, Clock::now());
    return true;
  }
  return count < 0 && (errno == EINTR || errno == EAGAIN);
}

// Settles what the input waited for until now, and acts on what the answers showed.
void TerminalDevice::advanceInput() {
  input_.advance(Clock::now());
  if (input_.takeProfileChange()) takeAnswers();
  if (mouse_ && input_.mouseHoldsEsc()) leaveMouse();
}

// The picture is drawn again, whole, with what the terminal showed it does.
void TerminalDevice::takeAnswers() {
  profile_ = input_.profile();
  renderer_.changeProfile(profile_);
}

// For a terminal that holds a lone Esc back while it reports the mouse: one Esc must save.
// The give-back bytes, which the signal handlers hold, still turn the mouse off: harmless.
void TerminalDevice::leaveMouse() {
  mouse_ = false;
  takeOverBytes_ = terminal::control::kTakeOver;
  writeAll(terminal::control::kMouseOff);
}

// Reads on until the answers still owed and the rest of a sequence begun have come, or their
// time is up, and throws them away with any key typed meanwhile: whoever reads the terminal
// next would take them for typed input. A byte at a time, so that what is typed after the
// last of them is left for the shell. Nothing is waited for when nothing is owed; an ending
// signal cuts the wait short and is left noted, for the guard to pass on.
void TerminalDevice::collectOwedInput() noexcept {
  if (inputDescriptor_ < 0 || !input_.owesInput()) return;
  const Clock::time_point limit = input_.owedUntil(Clock::now());
  for (Clock::time_point now = Clock::now(); input_.owesInput() && now < limit;
       now = Clock::now()) {
    const Clock::time_point wake = std::min(limit, input_.deadline().value_or(limit));
    const Wake woke = waitUnanswered(inputDescriptor_, wake - now);
    if (woke == Wake::hungUp || (woke == Wake::signal && signals_.endingNoted())) break;
    if (woke == Wake::input && !readAvailable(1)) break;
    input_.advance(Clock::now());
  }
  input_.dropDecoded();
}

// A terminal that has gone ends the editor as its SIGHUP does, whichever of the two comes
// first. The signals stay held from here on: the SIGHUP that a shell passes on may come at
// any moment, and must not end the editor before the edits are rescued.
void TerminalDevice::hangUp() {
  signals_.keepToTheEnd();
  wait(-1, Clock::duration::zero());
  endBySignal(SIGHUP);
}

void TerminalDevice::saveModes() {
  rescue_.outputDescriptor = outputDescriptor_;
  rescue_.restoreBytes = giveBackBytes_;
  rescue_.modeDescriptors = {inputDescriptor_, -1};
  if (outputDescriptor_ != inputDescriptor_) rescue_.modeDescriptors[1] = outputDescriptor_;
  for (std::size_t i = 0; i < rescue_.modeDescriptors.size(); ++i) {
    const int descriptor = rescue_.modeDescriptors[i];
    if (descriptor >= 0 && ::tcgetattr(descriptor, &rescue_.savedModes[i]) != 0) {
      failToStart(errno, {});
    }
  }
}

// Raw: no echo, no line editing, and Ctrl+C, Ctrl+Z, Ctrl+\ and Ctrl+S arrive as keys
// instead of acting on the program; a break is ignored.
void TerminalDevice::enterRawModes() const {
  for (std::size_t i = 0; i < rescue_.modeDescriptors.size(); ++i) {
    const int descriptor = rescue_.modeDescriptors[i];
    if (descriptor < 0) continue;
    termios raw = rescue_.savedModes[i];
    ::cfmakeraw(&raw);
    raw.c_iflag |= IGNBRK;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // A terminal left in its line modes would echo the keys and hold them back until Enter.
    while (::tcsetattr(descriptor, TCSANOW, &raw) != 0) {
      if (errno != EINTR) failToStart(errno, {});
    }
  }
}

// A terminal that was hung up refuses every write with EIO.
void TerminalDevice::writeAll(std::string_view bytes) {
  try {
    writeFully(outputDescriptor_, bytes, place::terminalOutput);
  } catch (FatalError& failure) {
    if (failure.systemError() == EIO) hangUp();
    failure.during(Activity::drawing);
    throw;
  }
}

std::unique_ptr<ConsoleDevice> openConsoleDevice(StandardStreams& streams, PosixFileSystem& files,
                                                 bool mouse) {
  const bool stdinIsTerminal = streams.inputIsTerminal();
  const bool stdoutIsTerminal = streams.outputIsTerminal();
  if (!stdinIsTerminal && !stdoutIsTerminal) return std::make_unique<NoDevice>();
  const terminal::TerminalEnvironment environment = terminalEnvironment();
  const TerminalProfile profile = describeTerminal(environment);
  const int input = stdinIsTerminal ? STDIN_FILENO : -1;
  int output = STDOUT_FILENO;
  bool ownsOutput = false;
  if (!stdoutIsTerminal) {
    output = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    ownsOutput = output >= 0;
    if (!ownsOutput) output = STDIN_FILENO;
  }
  auto device =
      std::make_unique<TerminalDevice>(input, output, ownsOutput, environment.term, profile, mouse);
  if (!stdinIsTerminal) streams.waitForInputThrough(device.get());
  files.waitForReadsThrough(device.get());
  return device;
}

}  // namespace torvik::platform::tty
