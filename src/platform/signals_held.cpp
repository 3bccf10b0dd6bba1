/*
 * Holds back signals other than the listed faults for the object's lifetime, then puts the
 * previous mask back.
 */
#include "platform/signals_held.hpp"

#include <array>

namespace torvik::platform {

namespace {

constexpr std::array<int, 7> kFaults = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

}  // namespace

SignalsHeld::SignalsHeld() noexcept {
  sigset_t held;
  sigfillset(&held);
  // A hardware fault raised while blocked would bypass its handler.
  for (const int fault : kFaults) sigdelset(&held, fault);
  ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace torvik::platform
