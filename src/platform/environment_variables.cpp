/*
 * Reads the process environment into views, with an unset variable read as empty.
 */
#include "platform/environment_variables.hpp"

#include <cstdlib>

namespace torvik::platform {

std::string_view environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

// The values are matched to fields by position, so their order here must follow the structure's
// declaration.
terminal::TerminalEnvironment terminalEnvironment() {
  return {environmentVariable("TERM"),   environmentVariable("COLORTERM"),
          environmentVariable("LC_ALL"), environmentVariable("LC_CTYPE"),
          environmentVariable("LANG"),   environmentVariable("NO_COLOR")};
}

}  // namespace torvik::platform
