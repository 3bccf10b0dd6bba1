#pragma once

#include <span>
#include <string>
#include <string_view>

namespace torvik {

enum class Request { edit, help, version, misuse };

struct CommandLine {
  Request request = Request::edit;
  std::string levelFile;  // the file to edit
  std::string problem;    // what is wrong, for a misused command line
  bool mouse = true;      // false: --no-mouse leaves the mouse to the terminal
  bool recover = false;   // --recover: J loads the edits of an editor that ended unsaved
};

// The command line's arguments after the program's name: --no-mouse, --recover and one FILE,
// each optional, or --help or --version; "--" ends the options, so that a FILE may begin
// with "-".
CommandLine parseCommandLine(std::span<const std::string_view> arguments);

std::string usageText();
std::string helpText();
std::string versionText();

}  // namespace torvik
