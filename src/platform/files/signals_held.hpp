#pragma once

#include <signal.h>

#include <array>

namespace torvik::platform {

// The signals by which the program's own faults end it.
inline constexpr std::array kProgramFaults = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                              SIGTRAP, SIGSYS, SIGABRT};

// Holds back, for its lifetime, every signal that another process can end this one with, so
// that a step which must not be cut short (a file under a temporary name, a rewrite in place)
// runs to its end; the held signals arrive as soon as it ends. Faults of the program itself
// are not held, nor SIGKILL and SIGSTOP, which cannot be.
class SignalsHeld {
 public:
  SignalsHeld() noexcept;
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace torvik::platform
