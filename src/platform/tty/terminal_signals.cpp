#include "platform/tty/terminal_signals.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/files/signals_held.hpp"

namespace torvik::platform::tty {

namespace {

// The state of the installed guard. A signal handler takes no arguments, so this one
// global is how it finds the terminal; it is null whenever no guard is installed.
std::atomic<SignalState*> activeState{nullptr};

// Signals whose default action ends the process, apart from the crashes and SIGPIPE below;
// the real-time signals join them.
constexpr std::array kEndingSignals = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
    SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT,
};
// The program's faults and SIGXCPU, whose default action also dumps core. SIGXFSZ is not
// among them: the file system ignores it, so that a file-size limit makes the save fail as a
// full disk instead of killing the editor.
constexpr auto kCrashSignals = [] {
  std::array<int, kProgramFaults.size() + 1> crashes{};
  std::copy(kProgramFaults.begin(), kProgramFaults.end(), crashes.begin());
  crashes.back() = SIGXCPU;
  return crashes;
}();

void rescueTerminal() noexcept {
  const SignalState* state = activeState.load();
  if (state != nullptr && state->armed != 0) giveTerminalBack(state->rescue);
}

// SIGPIPE comes from a write to a reader that has gone: it cannot wait for the main flow,
// which is in that write.
void endOnBrokenPipe(int number) {
  rescueTerminal();
  ::_exit(128 + number);
}

// Installed with SA_RESETHAND: the signal raised again here meets the default action as
// soon as this handler returns.
void crashOnSignal(int number) {
  rescueTerminal();
  ::raise(number);
}

void noteEnding(int number) {
  SignalState* state = activeState.load();
  if (state != nullptr && state->ending == 0) state->ending = number;
}

void noteStop(int) {
  SignalState* state = activeState.load();
  if (state != nullptr) state->stop = 1;
}

void noteContinue(int) {
  SignalState* state = activeState.load();
  if (state != nullptr) state->continued = 1;
}

void noteResize(int) {
  SignalState* state = activeState.load();
  if (state != nullptr) state->resized = 1;
}

// Calls `visit` with each signal that is only noted for the main flow.
template <typename Visit>
void forEachNotedSignal(Visit visit) {
  for (int number : kEndingSignals) visit(number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) visit(number);
  for (int number : {SIGTSTP, SIGCONT, SIGWINCH}) visit(number);
}

using Handler = void (*)(int);

Handler noteFor(int number) {
  switch (number) {
    case SIGTSTP:
      return noteStop;
    case SIGCONT:
      return noteContinue;
    case SIGWINCH:
      return noteResize;
    default:
      return noteEnding;
  }
}

struct sigaction actionFor(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return action;
}

}  // namespace

void giveTerminalBack(const TerminalRescue& rescue) noexcept {
  const char* bytes = rescue.restoreBytes.data();
  std::size_t left = rescue.restoreBytes.size();
  while (left > 0) {
    const ssize_t written = ::write(rescue.outputDescriptor, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
  for (std::size_t i = 0; i < rescue.modeDescriptors.size(); ++i) {
    if (rescue.modeDescriptors[i] >= 0) {
      ::tcsetattr(rescue.modeDescriptors[i], TCSANOW, &rescue.savedModes[i]);
    }
  }
}

// The run is over. A guard kept to the end first discards the signals it held, which the run
// has answered, and then puts back what it found: a signal that comes during the exit, such
// as the SIGHUP of a terminal that has gone, ends the process as it would end any other,
// where a process that held it would not end.
SignalGuard::~SignalGuard() {
  if (kept_) {
    activeState.store(nullptr);
    const struct sigaction ignore = actionFor(SIG_IGN, 0);
    forEachNotedSignal([&ignore](int number) { ::sigaction(number, &ignore, nullptr); });
    clearNotes();
    kept_ = false;
  }
  remove();
}

void SignalGuard::install(const TerminalRescue& rescue) {
  if (installed_) return;
  state_.rescue = rescue;
  state_.armed = 1;
  clearNotes();
  activeState.store(&state_);

  sigset_t noted;
  sigemptyset(&noted);
  forEachNotedSignal([&noted](int number) { sigaddset(&noted, number); });
  ::sigprocmask(SIG_BLOCK, &noted, &blockedBefore_);
  waitMask_ = blockedBefore_;
  for (int number = 1; number < NSIG; ++number) {
    if (sigismember(&noted, number) == 1) sigdelset(&waitMask_, number);
  }

  auto take = [this](int number, const struct sigaction& action) {
    ::sigaction(number, &action, &saved_[static_cast<std::size_t>(number)]);
  };
  forEachNotedSignal([&take](int number) { take(number, actionFor(noteFor(number), SA_RESTART)); });
  take(SIGPIPE, actionFor(endOnBrokenPipe, 0));
  const struct sigaction crash = actionFor(crashOnSignal, static_cast<int>(SA_RESETHAND));
  for (int number : kCrashSignals) take(number, crash);
  installed_ = true;
  kept_ = false;
}

void SignalGuard::remove() noexcept {
  if (!installed_ || kept_) return;
  const int unanswered = state_.ending != 0 ? state_.ending : (state_.stop != 0 ? SIGTSTP : 0);
  installed_ = false;
  state_.armed = 0;
  forEachNotedSignal([this](int number) { restore(number); });
  restore(SIGPIPE);
  for (int number : kCrashSignals) restore(number);
  ::sigprocmask(SIG_SETMASK, &blockedBefore_, nullptr);
  activeState.store(nullptr);
  if (unanswered != 0) ::raise(unanswered);
}

void SignalGuard::keepToTheEnd() noexcept {
  if (installed_) kept_ = true;
}

void SignalGuard::restore(int number) noexcept {
  ::sigaction(number, &saved_[static_cast<std::size_t>(number)], nullptr);
}

void SignalGuard::clearNotes() noexcept {
  state_.ending = 0;
  state_.stop = 0;
  state_.continued = 0;
  state_.resized = 0;
}

void SignalGuard::disarm() noexcept {
  state_.armed = 0;
}

void SignalGuard::arm(const TerminalRescue& rescue) noexcept {
  state_.armed = 0;
  state_.rescue = rescue;
  state_.armed = 1;
}

// The noted signals are held back outside the wait, so no handler runs while this reads.
SignalNotes SignalGuard::takeNotes() noexcept {
  SignalNotes notes;
  notes.ending = state_.ending;
  notes.stop = state_.stop != 0;
  notes.continued = state_.continued != 0;
  notes.resized = state_.resized != 0;
  clearNotes();
  if (notes.ending != 0) kept_ = true;
  return notes;
}

void SignalGuard::stopUntilContinued() noexcept {
  ::raise(SIGSTOP);
  // The SIGCONT that woke the process is held back; it has been answered by coming back here.
  sigset_t continuing;
  sigemptyset(&continuing);
  sigaddset(&continuing, SIGCONT);
  const timespec noWait{};
  while (::sigtimedwait(&continuing, nullptr, &noWait) == SIGCONT) {
  }
  state_.continued = 0;
}

}  // namespace torvik::platform::tty
