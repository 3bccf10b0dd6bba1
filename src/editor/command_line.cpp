#include "editor/command_line.hpp"

#include <utility>

#include "levelfile/level_file.hpp"

namespace torvik {

namespace {

CommandLine misuse(std::string problem) {
  return {Request::misuse, {}, std::move(problem), true};
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine command{Request::edit, std::string(kLevelFileName), {}, true};
  bool fileGiven = false;
  bool optionsEnded = false;
  for (const std::string_view argument : arguments) {
    if (!optionsEnded && argument.starts_with('-')) {
      if (argument == "--help" || argument == "-h") return {Request::help, {}, {}, true};
      if (argument == "--version" || argument == "-V") return {Request::version, {}, {}, true};
      if (argument == "--no-mouse") {
        command.mouse = false;
        continue;
      }
      if (argument != "--") return misuse("unknown option '" + std::string(argument) + "'");
      optionsEnded = true;
      continue;
    }
    if (fileGiven) return misuse("more than one FILE: '" + std::string(argument) + "'");
    if (argument.empty()) return misuse("the FILE name is empty");
    command.levelFile = argument;
    fileGiven = true;
  }
  return command;
}

std::string usageText() {
  return "Usage: torvik [--no-mouse] [FILE]\n"
         "       torvik --help | --version\n";
}

std::string helpText() {
  return usageText() +
         "\n"
         "Edits the maze level in FILE, or in level.map in the current directory. At the\n"
         "start, J loads FILE and N begins with an empty level; Esc saves the level to FILE.\n"
         "\n"
         "Keys:\n"
         "  arrows  move the cursor\n"
         "  Space   place a wall\n"
         "  s       place a dot\n"
         "  e       place a face\n"
         "  d       erase the wall and the dot under the cursor\n"
         "  Esc     save and end\n"
         "\n"
         "Mouse, in a terminal that reports it:\n"
         "  left click  move the cursor to the cell, as the arrows would\n"
         "  left drag   move, and at each cell entered do the last of Space, s, e or d typed\n"
         "  right       erase at the cell clicked or dragged over\n"
         "--no-mouse, or TORVIK_MOUSE=0 in the environment, leaves the mouse to the terminal.\n"
         "\n"
         "When SIGHUP, SIGTERM, SIGINT or SIGQUIT ends the editor, or the save fails, a level\n"
         "with unsaved edits goes to FILE.save, else to the same name in $HOME, else in\n"
         "$TMPDIR or /tmp; standard error says where.\n"
         "\n"
         "Options:\n"
         "  --no-mouse     leave the mouse to the terminal, for selecting text\n"
         "  -h, --help     show this help and end\n"
         "  -V, --version  show the version and end\n";
}

std::string versionText() {
  return "torvik " TORVIK_VERSION "\n";
}

}  // namespace torvik
