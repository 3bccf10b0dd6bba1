#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "levelfile/level_files.hpp"
#include "mapper/command_line.hpp"
#include "runtime/byte_stream.hpp"
#include "terminal/terminal_profile.hpp"

namespace torvik::mapper {

// What one run of torvik-map works with, made by its entry point.
struct MapperPorts {
  LevelFiles& files;
  ByteSource& input;
  ByteSink& output;
  ByteSink& errors;
  bool outputIsTerminal = false;
  // Asked only by the commands that draw for a terminal: reading the terminfo entry took a
  // fifth of a `check` run as a command.
  std::function<terminal::TerminalEnvironment()> terminal;
  std::vector<std::string> fontPaths;  // tried in order when no --font is given
};

// The commands, one row each, in the order that --help lists them.
std::span<const CommandShape> commandTable();

// Debian's VGA console fonts that cover most of code page 437, best first.
std::vector<std::string> defaultFontPaths();

// Runs the command in `arguments` (after the program name); returns the exit status: 0 done,
// 1 a level that does not load or differs, 2 a usage error, and on a failure the one that
// the command's row of the table gives (1, and 2 for diff).
int runMapper(std::span<const std::string_view> arguments, MapperPorts& ports);

}  // namespace torvik::mapper
