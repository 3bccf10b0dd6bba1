/*
 * Blocks signals for one scope, saving the old mask and restoring exactly that one, so that holds
 * nest.
 */
#include "platform/files/signals_held.hpp"

namespace torvik::platform {

SignalsHeld::SignalsHeld() noexcept {
  sigset_t held;
  sigfillset(&held);
  for (const int fault : kProgramFaults) sigdelset(&held, fault);
  ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace torvik::platform
