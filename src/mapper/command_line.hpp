#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvik::mapper {

class Command;  // one command at work

// What a subcommand takes: its operands, its flags and its options with a value; what runs
// it, returning the exit status; and the exit status when it fails.
struct CommandShape {
  std::string_view name;
  std::string_view usage;        // the line after "usage: torvik-map "
  std::string_view description;  // what it does, and its options, one per line
  std::size_t leastOperands;
  std::size_t mostOperands;
  std::set<std::string_view> flags;
  std::set<std::string_view> valueOptions;
  int (Command::*run)() = nullptr;
  int failureStatus = 1;  // a file that fails, of the file system, the loader or the command
};

struct ParsedCommand {
  const CommandShape* shape = nullptr;
  bool help = false;
  std::vector<std::string_view> operands;
  std::set<std::string_view> flags;
  std::map<std::string_view, std::string_view> values;

  bool has(std::string_view flag) const { return flags.contains(flag); }
  std::optional<std::string_view> value(std::string_view option) const;
};

struct CommandLine {
  std::optional<ParsedCommand> command;  // nothing on a usage error, or for --help alone
  bool help = false;                     // "torvik-map --help" or "-h"
  bool version = false;                  // "torvik-map --version" or "-V"
  std::string error;                     // why the command line is wrong, when it is
  const CommandShape* shape = nullptr;   // the command that the usage error is about, if known
};

// The arguments after the program name, as one of `shapes`.
CommandLine parseCommandLine(std::span<const std::string_view> arguments,
                             std::span<const CommandShape> shapes);

std::string programUsage(std::span<const CommandShape> shapes);
std::string versionText();
std::string commandUsage(const CommandShape& shape);

}  // namespace torvik::mapper
