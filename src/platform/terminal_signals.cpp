#include "platform/terminal_signals.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace torvik::platform {

namespace {

// The state of the installed guard. A signal handler takes no arguments, so this one
// global is how it finds the terminal; it is null whenever no guard is installed.
std::atomic<SignalState*> activeState{nullptr};

// SIGPIPE ends the editor when redirected output goes to a reader that has gone.
constexpr std::array<int, 5> kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE};
// SIGXFSZ is not among them: the file system ignores it, so that a file-size limit makes the
// save fail as a full disk instead of killing the editor.
constexpr std::array<int, 8> kCrashSignals = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                              SIGABRT, SIGTRAP, SIGSYS, SIGXCPU};

void rescueTerminal() noexcept {
  const SignalState* state = activeState.load();
  if (state != nullptr) giveTerminalBack(state->rescue);
}

void endOnSignal(int number) {
  rescueTerminal();
  ::_exit(128 + number);
}

// Installed with SA_RESETHAND: the signal raised again here meets the default action as
// soon as this handler returns.
void crashOnSignal(int number) {
  rescueTerminal();
  ::raise(number);
}

void noteResize(int) {
  SignalState* state = activeState.load();
  if (state != nullptr) state->resized = 1;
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

void SignalGuard::install(const TerminalRescue& rescue) {
  if (installed_) return;
  state_.rescue = rescue;
  state_.resized = 0;
  activeState.store(&state_);

  sigset_t resize;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  ::sigprocmask(SIG_BLOCK, &resize, &blockedBefore_);
  waitMask_ = blockedBefore_;
  sigdelset(&waitMask_, SIGWINCH);

  std::size_t slot = 0;
  auto take = [this, &slot](int number, const struct sigaction& action) {
    saved_[slot].number = number;
    ::sigaction(number, &action, &saved_[slot].action);
    ++slot;
  };
  const struct sigaction ending = actionFor(endOnSignal, 0);
  for (int number : kEndingSignals) take(number, ending);
  const struct sigaction crash = actionFor(crashOnSignal, static_cast<int>(SA_RESETHAND));
  for (int number : kCrashSignals) take(number, crash);
  take(SIGWINCH, actionFor(noteResize, 0));
  installed_ = true;
}

void SignalGuard::remove() noexcept {
  if (!installed_) return;
  installed_ = false;
  for (const Saved& saved : saved_) ::sigaction(saved.number, &saved.action, nullptr);
  ::sigprocmask(SIG_SETMASK, &blockedBefore_, nullptr);
  activeState.store(nullptr);
}

bool SignalGuard::takeResize() noexcept {
  if (state_.resized == 0) return false;
  state_.resized = 0;
  return true;
}

}  // namespace torvik::platform
