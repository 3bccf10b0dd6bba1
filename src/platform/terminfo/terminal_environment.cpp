/*
 * Gathers the environment variables that describe the terminal, together with its terminfo entry.
 */
#include "platform/terminfo/terminal_environment.hpp"

#include <string>

#include "platform/files/environment_variables.hpp"
#include "platform/terminfo/terminfo_entry.hpp"

namespace torvik::platform {

terminal::TerminalEnvironment terminalEnvironment() {
  terminal::TerminalEnvironment environment{
      environmentVariable("TERM"),   environmentVariable("COLORTERM"),
      environmentVariable("LC_ALL"), environmentVariable("LC_CTYPE"),
      environmentVariable("LANG"),   environmentVariable("NO_COLOR")};
  // Comes after the variables because TERM names the entry; with an empty TERM the lookup returns
  // a default entry.
  environment.terminfo = readTerminfoEntry(std::string(environment.term));
  return environment;
}

}  // namespace torvik::platform
