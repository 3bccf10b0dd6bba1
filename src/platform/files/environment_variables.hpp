#pragma once

#include <string_view>

#include "terminal/terminal_profile.hpp"

namespace torvik::platform {

// The value of an environment variable, the empty view when it is unset; it stays valid as
// long as nothing changes the environment.
std::string_view environmentVariable(const char* name);

// The variables that say what the terminal is.
terminal::TerminalEnvironment terminalEnvironment();

}  // namespace torvik::platform
