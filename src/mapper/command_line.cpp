/*
 * Matches the program's arguments against a table of command shapes and builds the usage texts
 * from the same shapes. parseCommandLine finds the shape by the first argument, sorts the rest
 * into operands, flags and values, and checks the number of operands last. The result holds views
 * and a pointer instead of copies, so the arguments and the shapes must outlive it.
 */
#include "mapper/command_line.hpp"

namespace torvik::mapper {

namespace {

// A lone "-" is an operand, which lets from-json take standard input; "--" counts as an option
// here, and parseCommandLine then tells it apart.
bool isOption(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

const CommandShape* findShape(std::span<const CommandShape> shapes, std::string_view name) {
  for (const CommandShape& shape : shapes) {
    if (shape.name == name) return &shape;
  }
  return nullptr;
}

CommandLine usageError(std::string error, const CommandShape* shape = nullptr) {
  return {std::nullopt, false, false, std::move(error), shape};
}

}  // namespace

std::optional<std::string_view> ParsedCommand::value(std::string_view option) const {
  const auto found = values.find(option);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

CommandLine parseCommandLine(std::span<const std::string_view> arguments,
                             std::span<const CommandShape> shapes) {
  if (arguments.empty()) return usageError("no command given");
  if (arguments.front() == "--help" || arguments.front() == "-h") {
    return {std::nullopt, true, false, "", nullptr};
  }
  if (arguments.front() == "--version" || arguments.front() == "-V") {
    return {std::nullopt, false, true, "", nullptr};
  }
  const CommandShape* shape = findShape(shapes, arguments.front());
  if (shape == nullptr) return usageError("unknown command \"" + std::string(arguments[0]) + "\"");

  ParsedCommand command;
  command.shape = shape;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // After "--" even "-x" is an operand, so "show -- -x" can name a file that starts with a dash.
    if (optionsEnded || !isOption(argument)) {
      command.operands.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      // Returns before the operands are counted, so "show --help" needs no file. A wrong option
      // further left is still told first.
      command.help = true;
      return {std::move(command), false, false, "", nullptr};
    } else if (shape->flags.contains(argument)) {
      command.flags.insert(argument);
    } else if (shape->valueOptions.contains(argument)) {
      if (i + 1 == arguments.size()) {
        return usageError("option " + std::string(argument) + " needs a value", shape);
      }
      // The next argument is the value whatever it looks like: "-o --help" names a file "--help".
      // An option given twice keeps its last value.
      command.values[argument] = arguments[++i];
    } else {
      return usageError("unknown option " + std::string(argument), shape);
    }
  }
  if (command.operands.size() < shape->leastOperands ||
      command.operands.size() > shape->mostOperands) {
    return usageError("wrong number of files", shape);
  }
  return {std::move(command), false, false, "", nullptr};
}

std::string programUsage(std::span<const CommandShape> shapes) {
  // One literal: pieces of it that the compiler copies in overlapping blocks would leave
  // misspelt words in the program's bytes.
  std::string text =
      "Usage: torvik-map COMMAND [ARGUMENTS]\n"
      "       torvik-map --help | --version\n\n"
      "Shows, checks, renders, compares and converts torvik level files, reading each\n"
      "with the editor's own loader.\n\ncommands:\n";
  for (const CommandShape& shape : shapes) {
    text += "  torvik-map " + std::string(shape.usage) + "\n";
  }
  text += "\n\"torvik-map COMMAND --help\" tells more of each.\n";
  return text;
}

std::string versionText() {
  return "torvik-map " TORVIK_VERSION "\n";
}

std::string commandUsage(const CommandShape& shape) {
  return "Usage: torvik-map " + std::string(shape.usage) + "\n\n" + std::string(shape.description);
}

}  // namespace torvik::mapper
