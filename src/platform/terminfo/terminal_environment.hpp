#pragma once

#include "terminal/terminal_profile.hpp"

namespace torvik::platform {

// The variables that say what the terminal is.
terminal::TerminalEnvironment terminalEnvironment();

}  // namespace torvik::platform
