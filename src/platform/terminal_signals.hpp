#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <csignal>
#include <string_view>

namespace torvik::platform {

// What it takes to give the terminal back from a signal handler: plain data only.
struct TerminalRescue {
  int outputDescriptor = -1;
  std::string_view restoreBytes;  // must outlive the guard
  std::array<int, 2> modeDescriptors = {-1, -1};
  std::array<termios, 2> savedModes{};
};

// Writes the give-back bytes and restores the saved modes, with async-signal-safe calls only,
// so that the normal end and a signal handler give the terminal back the same way.
void giveTerminalBack(const TerminalRescue& rescue) noexcept;

// What the signal handlers read and write while a guard is installed.
struct SignalState {
  TerminalRescue rescue;
  volatile std::sig_atomic_t resized = 0;
};

// The signal handling for as long as the terminal is taken over. A signal that ends the
// program (SIGTERM, SIGHUP, SIGINT, SIGQUIT) gives the terminal back and ends with status
// 128 plus its number, saving nothing; a crash gives it back with async-signal-safe calls
// only and then takes its usual course; a resize is noted for `takeResize`.
class SignalGuard {
 public:
  SignalGuard() = default;
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
  ~SignalGuard() { remove(); }

  void install(const TerminalRescue& rescue);
  void remove() noexcept;

  // True once for each resize since the previous call.
  bool takeResize() noexcept;

  // The signal mask to wait with: a resize is held back except while waiting, so that it
  // always wakes the wait instead of slipping in just before it.
  const sigset_t& waitMask() const noexcept { return waitMask_; }

 private:
  struct Saved {
    int number = 0;
    struct sigaction action {};
  };

  bool installed_ = false;
  SignalState state_{};
  std::array<Saved, 14> saved_{};
  sigset_t blockedBefore_{};
  sigset_t waitMask_{};
};

}  // namespace torvik::platform
