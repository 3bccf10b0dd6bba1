#include "platform/files/environment_variables.hpp"

#include <cstdlib>
#include <string>

#include "platform/files/terminfo_entry.hpp"

namespace torvik::platform {

std::string_view environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

terminal::TerminalEnvironment terminalEnvironment() {
  terminal::TerminalEnvironment environment{
      environmentVariable("TERM"),   environmentVariable("COLORTERM"),
      environmentVariable("LC_ALL"), environmentVariable("LC_CTYPE"),
      environmentVariable("LANG"),   environmentVariable("NO_COLOR")};
  environment.terminfo = readTerminfoEntry(std::string(environment.term));
  return environment;
}

}  // namespace torvik::platform
