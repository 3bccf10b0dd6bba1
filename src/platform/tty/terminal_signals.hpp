#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <csignal>
#include <string_view>

namespace torvik::platform::tty {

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

// What the signal handlers noted since the previous `takeNotes`.
struct SignalNotes {
  int ending = 0;          // the first signal that ends the editor, 0 for none
  bool stop = false;       // SIGTSTP: give the terminal back, then stop
  bool continued = false;  // SIGCONT: the terminal may have been changed meanwhile
  bool resized = false;    // SIGWINCH
};

// What the signal handlers read and write while a guard is installed.
struct SignalState {
  TerminalRescue rescue;
  volatile std::sig_atomic_t armed = 0;  // the terminal is taken over: a crash gives it back
  volatile std::sig_atomic_t ending = 0;
  volatile std::sig_atomic_t stop = 0;
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t resized = 0;
};

// The signal handling for as long as the terminal is taken over.
// - Every signal whose default action ends the process, the stop request SIGTSTP, SIGCONT and
//   SIGWINCH are only noted, for the main flow to answer. They are held back except while the
//   main flow waits with `waitMask`, so that each of them wakes the wait instead of slipping
//   in just before it.
// - A crash gives the terminal back with async-signal-safe calls only and then takes its usual
//   course; SIGPIPE, which a write raises, gives it back and ends with status 141.
class SignalGuard {
 public:
  SignalGuard() = default;
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
  ~SignalGuard();

  void install(const TerminalRescue& rescue);
  // Puts back the handlers and the signal mask found, unless an ending signal was taken:
  // from then on the guard stays to the end of the process, so that a second signal only adds
  // a note and cannot cut short what the program does before it ends. An ending or stop that
  // was noted and never taken is raised again then, to take its usual course.
  void remove() noexcept;
  // Keeps the guard to the end of the process as an ending signal does: for an end that no
  // signal announced yet, such as a terminal that has gone, whose SIGHUP may still come.
  void keepToTheEnd() noexcept;

  // The terminal was given back (`disarm`) or taken again with newly saved modes (`arm`).
  void disarm() noexcept;
  void arm(const TerminalRescue& rescue) noexcept;

  SignalNotes takeNotes() noexcept;
  // Whether an ending signal was noted and not yet taken.
  bool endingNoted() const noexcept { return state_.ending != 0; }

  // Stops the process and returns once it is continued. SIGSTOP, because the kernel discards
  // a SIGTSTP meant for a process group that no job-control shell watches.
  void stopUntilContinued() noexcept;

  bool installed() const noexcept { return installed_; }
  const sigset_t& waitMask() const noexcept { return waitMask_; }

 private:
  void restore(int number) noexcept;
  void clearNotes() noexcept;

  bool installed_ = false;
  bool kept_ = false;
  SignalState state_{};
  std::array<struct sigaction, NSIG> saved_{};
  sigset_t blockedBefore_{};
  sigset_t waitMask_{};
};

}  // namespace torvik::platform::tty
