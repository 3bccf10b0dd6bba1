/*
 * Runs the console on a real terminal: takes the screen over, draws grids, reads keys and gives
 * the terminal back. The screen must be taken over before a picture is drawn; until then drawing
 * does nothing. Waits for keys go through ppoll with the signal guard's mask, so a resize ends the
 * wait and the next picture is drawn for the new size. Bytes read are fed to the decoder, and keys
 * are taken from it before more input is read. The saved modes and give-back bytes are shared with
 * the signal handlers, so either side can restore the terminal.
 */
#include "platform/terminal_device.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/descriptor_write.hpp"
#include "platform/terminal_signals.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/screen_renderer.hpp"
#include "terminal/terminal_profile.hpp"

namespace torvik::platform {

namespace {

using namespace std::chrono_literals;
using terminal::describeTerminal;
using terminal::KeyDecoder;
using terminal::ScreenRenderer;
using terminal::TerminalProfile;

// Switches to the alternate screen and hides the cursor; kGiveBack undoes both.
constexpr std::string_view kTakeOver = "\x1b[?1049h\x1b[?25l";
// Wrapping goes back on first: a signal may cut a picture short just after its last cell was
// written with wrapping off.
constexpr std::string_view kGiveBack = "\x1b[?7h\x1b[0m\x1b(B\x1b[?25h\x1b[?1049l";

constexpr auto kSettledWait = 50ms;
// How long the decoder may await more bytes after a read before nextKey makes it settle for what
// it has.
constexpr auto kEscapePause = 25ms;
constexpr auto kKeyWaitPause = 200ms;

struct TerminalSize {
  int rows;
  int columns;
};

// Empty when the ioctl fails, with errno left for the caller to report.
std::optional<TerminalSize> terminalSize(int descriptor) {
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return TerminalSize{size.ws_row, size.ws_col};
}

// A negative wait, as when escapeDue_ has already passed, becomes zero because ppoll rejects
// negative times. For example, 1250 ms becomes 1 s and 250000000 ns.
timespec timespecOf(std::chrono::milliseconds wait) {
  const auto milliseconds = std::max(wait.count(), std::chrono::milliseconds::rep{0});
  return {static_cast<time_t>(milliseconds / 1000),
          static_cast<long>(milliseconds % 1000) * 1000000L};
}

// An unset variable reads as empty. The view points into the environment itself, so it holds only
// until that variable is changed.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

// Error 5 of a terminal that cannot show the picture, with the system's reason or ours.
[[noreturn]] void failToStart(int systemError, std::string reason) {
  throw FatalError(error::illegalFunctionCall, place::setWidth40, systemError)
      .during(Activity::starting)
      .because(std::move(reason));
}

std::string cursorlessReason() {
  const std::string_view term = environment("TERM");
  if (term.empty()) return "TERM is not set, so the kind of terminal is unknown";
  return "the terminal TERM=" + std::string(term) + " cannot place the cursor";
}

// The console on a real terminal: the picture on `outputDescriptor`, the keys from
// `inputDescriptor` (-1 when keys do not come from the terminal).
class TerminalDevice final : public ConsoleDevice {
 public:
  TerminalDevice(int inputDescriptor, int outputDescriptor, bool ownsOutput,
                 TerminalProfile profile);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  void takeOver() override;
  void giveBack() noexcept override;
  Text pollKey(const ScreenGrid& grid, bool settled) override;
  void present(const ScreenGrid& grid) override;
  void waitForAnyKey(const ScreenGrid& grid) override;

 private:
  std::optional<Text> nextKey(std::chrono::milliseconds wait);
  bool waitForInput(std::chrono::milliseconds wait);
  void readInput();
  void followResize();
  void saveModes();
  void enterRawModes() const;
  void writeAll(std::string_view bytes);

  int inputDescriptor_;
  int outputDescriptor_;
  bool ownsOutput_;
  TerminalProfile profile_;
  ScreenRenderer renderer_;
  KeyDecoder decoder_;
  SignalGuard signals_;
  TerminalRescue rescue_{};
  std::string out_;
  // Has a meaning only while decoder_ awaits more bytes.
  std::chrono::steady_clock::time_point escapeDue_{};
  bool takenOver_ = false;
};

}  // namespace

TerminalDevice::TerminalDevice(int inputDescriptor, int outputDescriptor, bool ownsOutput,
                               TerminalProfile profile)
    : inputDescriptor_(inputDescriptor),
      outputDescriptor_(outputDescriptor),
      ownsOutput_(ownsOutput),
      profile_(profile),
      renderer_(profile),
      decoder_(profile.utf8) {
  // present clears this buffer but keeps its capacity, so pictures that fit need no new
  // allocation.
  out_.reserve(16 * 1024);
}

TerminalDevice::~TerminalDevice() {
  // This writes to the output descriptor, so it must come before the close.
  giveBack();
  if (ownsOutput_) ::close(outputDescriptor_);
}

void TerminalDevice::takeOver() {
  if (takenOver_) return;
  if (!profile_.placesCursor) failToStart(0, cursorlessReason());
  const std::optional<TerminalSize> size = terminalSize(outputDescriptor_);
  if (!size) failToStart(errno, {});
  if (size->rows < kScreenRows || size->columns < kScreenColumns) {
    failToStart(0, "the terminal is " + std::to_string(size->columns) + "x" +
                       std::to_string(size->rows) + ", smaller than " +
                       std::to_string(kScreenColumns) + "x" + std::to_string(kScreenRows));
  }
  // The order matters: install copies rescue_, so the modes must be saved first, and the handlers
  // must be in place before the terminal changes. takenOver_ is set before the first change, so
  // that if a later step throws, the destructor still gives the terminal back.
  saveModes();
  signals_.install(rescue_);
  takenOver_ = true;
  enterRawModes();
  renderer_.resize(size->rows, size->columns);
  writeAll(kTakeOver);
}

void TerminalDevice::giveBack() noexcept {
  if (!takenOver_) return;
  takenOver_ = false;
  // The handlers stay installed until the terminal is restored; a signal arriving halfway just
  // restores it again.
  giveTerminalBack(rescue_);
  signals_.remove();
}

Text TerminalDevice::pollKey(const ScreenGrid& grid, bool settled) {
  // A key that is already there is returned before any drawing. An empty Text means no key.
  if (std::optional<Text> key = nextKey(0ms)) return *key;
  if (!settled) return {};
  present(grid);
  if (std::optional<Text> key = nextKey(kSettledWait)) return *key;
  return {};
}

void TerminalDevice::present(const ScreenGrid& grid) {
  if (!takenOver_) return;
  // The new size must reach the renderer before it renders the grid.
  followResize();
  out_.clear();
  renderer_.render(grid, out_);
  if (!out_.empty()) writeAll(out_);
}

// Without the screen taken over the report was never shown, so there is nothing to wait on.
void TerminalDevice::waitForAnyKey(const ScreenGrid& grid) {
  if (!takenOver_ || inputDescriptor_ < 0) return;
  present(grid);
  // Keys typed before the report appeared get time to arrive, then are dropped from both the
  // terminal's queue and the decoder, so they do not dismiss it unread.
  std::this_thread::sleep_for(kKeyWaitPause);
  ::tcflush(inputDescriptor_, TCIFLUSH);
  decoder_.clear();
  for (;;) {
    pollfd watch{inputDescriptor_, POLLIN, 0};
    // There is no time limit here. SIGWINCH is let in only during this call, and its handler
    // leaves the note that present acts on.
    if (::ppoll(&watch, 1, nullptr, &signals_.waitMask()) < 0) {
      present(grid);  // woken by a resize
      continue;
    }
    std::array<char, 64> buffer{};
    const ssize_t count = ::read(inputDescriptor_, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    return;  // a key, or a terminal that is gone and will send none
  }
}

// A key already decoded, or one that arrives within `wait`.
std::optional<Text> TerminalDevice::nextKey(std::chrono::milliseconds wait) {
  // One read can bring several keys; the rest are handed out here by later calls.
  if (std::optional<Text> key = decoder_.takeKey()) return key;
  if (decoder_.awaitingMore()) {
    // The cast cuts off fractions, so 999us is added first: 24.3 ms left becomes 25 ms, not 24,
    // which would wake the wait before the sequence is due.
    const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds>(
        escapeDue_ - std::chrono::steady_clock::now() + 999us);
    wait = std::min(wait, untilDue);
  }
  if (waitForInput(wait)) readInput();
  // Checked after reading, since new bytes may have completed the sequence or moved escapeDue_ on.
  if (decoder_.awaitingMore() && std::chrono::steady_clock::now() >= escapeDue_) {
    decoder_.expire();
  }
  return decoder_.takeKey();
}

bool TerminalDevice::waitForInput(std::chrono::milliseconds wait) {
  if (inputDescriptor_ < 0) return false;
  pollfd watch{inputDescriptor_, POLLIN, 0};
  const timespec timeout = timespecOf(wait);
  const int ready = ::ppoll(&watch, 1, &timeout, &signals_.waitMask());
  if (ready <= 0) return false;  // nothing came, or a resize woke the wait
  // Tested before the hang-up is reported, so bytes sent just before it are still read.
  if ((watch.revents & POLLIN) != 0) return true;
  throw InputEnded();  // the terminal hung up
}

void TerminalDevice::readInput() {
  std::array<char, 512> buffer{};
  const ssize_t count = ::read(inputDescriptor_, buffer.data(), buffer.size());
  if (count > 0) {
    decoder_.feed({buffer.data(), static_cast<std::size_t>(count)});
    // Each read that leaves a sequence unfinished starts the pause afresh.
    if (decoder_.awaitingMore()) escapeDue_ = std::chrono::steady_clock::now() + kEscapePause;
    return;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  throw InputEnded();  // end of file or an error: the terminal is gone
}

void TerminalDevice::followResize() {
  // Several resizes between two pictures leave one note, and the size measured now is the latest.
  if (!signals_.takeResize()) return;
  if (const std::optional<TerminalSize> size = terminalSize(outputDescriptor_)) {
    renderer_.resize(size->rows, size->columns);
  } else {
    renderer_.invalidate();
  }
}

void TerminalDevice::saveModes() {
  rescue_.outputDescriptor = outputDescriptor_;
  rescue_.restoreBytes = kGiveBack;
  // Slot 0 is the input and slot 1 the output, with -1 for a slot to skip. Descriptors 0 and 1
  // give {0, 1}; a terminal used for both as 0 gives {0, -1}, so its modes are saved once.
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
    // A copy is changed, so the saved modes stay as they were for giving back.
    termios raw = rescue_.savedModes[i];
    ::cfmakeraw(&raw);
    // Must follow cfmakeraw, which clears this flag.
    raw.c_iflag |= IGNBRK;
    // A read returns as soon as one byte is there and otherwise blocks, which is why readInput
    // runs only after ppoll has reported input.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(descriptor, TCSANOW, &raw);
  }
}

void TerminalDevice::writeAll(std::string_view bytes) {
  try {
    writeFully(outputDescriptor_, bytes, place::terminalOutput);
  } catch (FatalError& failure) {
    // The failure is caught by reference and rethrown as the same object, so the added activity
    // travels with it.
    failure.during(Activity::drawing);
    throw;
  }
}

std::unique_ptr<ConsoleDevice> openConsoleDevice(bool stdinIsTerminal, bool stdoutIsTerminal) {
  if (!stdinIsTerminal && !stdoutIsTerminal) return std::make_unique<NoDevice>();
  const TerminalProfile profile =
      describeTerminal({environment("TERM"), environment("COLORTERM"), environment("LC_ALL"),
                        environment("LC_CTYPE"), environment("LANG"), environment("NO_COLOR")});
  const int input = stdinIsTerminal ? STDIN_FILENO : -1;
  if (stdoutIsTerminal) {
    return std::make_unique<TerminalDevice>(input, STDOUT_FILENO, false, profile);
  }
  // Standard output is redirected here, so standard input must be the terminal. If /dev/tty cannot
  // be opened, the picture goes to that descriptor instead, which the device does not own and so
  // never closes.
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return std::make_unique<TerminalDevice>(input, STDIN_FILENO, false, profile);
  return std::make_unique<TerminalDevice>(input, terminal, true, profile);
}

}  // namespace torvik::platform
