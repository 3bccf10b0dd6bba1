#include "mapper/command_line.hpp"

namespace torvik::mapper {

namespace {

const std::vector<CommandShape> kShapes = {
    {"show",
     "show [--plain | --textconv] FILE",
     "Draws the level as the editor shows it after loading it. On a terminal it draws\n"
     "over the screen in the editor's colours; with --plain, or when standard output is\n"
     "not a terminal, it prints the 25 rows as UTF-8 text.\n"
     "  --plain     text only, no escape sequences\n"
     "  --textconv  text only, and a file that does not load prints its error as the\n"
     "              text, with exit status 0: for git's diff textconv\n",
     1,
     1,
     {"--plain", "--textconv"},
     {}},
    {"check",
     "check [--quiet] FILE...",
     "Loads each file as the editor does and prints its verdict: \"loads\", or the\n"
     "editor's error number and report. For a level that loads it warns of objects\n"
     "that are never seen, objects sharing a cell, positions between cells and full\n"
     "tables. Exit status 0 when every file loads, 1 when one does not.\n"
     "  --quiet  print only the files that do not load\n",
     1,
     static_cast<std::size_t>(-1),
     {"--quiet"},
     {}},
    {"render",
     "render FILE -o OUT.svg|OUT.png [--scale N] [--font FONT]",
     "Draws the picture of the level, cell for cell in the editor's colours on black, as\n"
     "an SVG or PNG file. The PNG glyphs come from a console font (PSF), by default the\n"
     "VGA font of Debian's console-setup-linux.\n"
     "  -o OUT      the picture to write; its name ends in .svg or .png\n"
     "  --scale N   every font pixel as N by N pixels, 1 to 16 (default 1)\n"
     "  --font FONT a PSF console font for the PNG glyphs\n",
     1,
     1,
     {},
     {"-o", "--scale", "--font"}},
    {"diff",
     "diff A B",
     "Lists, per table, the slots whose objects appeared, disappeared or moved between\n"
     "levels A and B; on a terminal it then shows both pictures side by side with the\n"
     "changed cells in reverse video. Exit status 0 when the levels are equal, 1 when\n"
     "they differ, 2 when one does not load.\n",
     2,
     2,
     {},
     {}},
    {"to-json",
     "to-json FILE [-o OUT.json]",
     "Writes the level as JSON (see docs/level.schema.json), to standard output or OUT.\n"
     "  -o OUT  the JSON file to write\n",
     1,
     1,
     {},
     {"-o"}},
    {"from-json",
     "from-json JSON -o FILE",
     "Reads a level in JSON (\"-\" for standard input) and writes FILE as the editor saves\n"
     "a level. Invalid JSON, a wrong shape or a wrong count of slots writes nothing.\n"
     "  -o FILE  the level file to write\n",
     1,
     1,
     {},
     {"-o"}},
};

bool isOption(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

const CommandShape* findShape(std::string_view name) {
  for (const CommandShape& shape : commandShapes()) {
    if (shape.name == name) return &shape;
  }
  return nullptr;
}

CommandLine usageError(std::string error, const CommandShape* shape = nullptr) {
  return {std::nullopt, false, std::move(error), shape};
}

}  // namespace

std::optional<std::string_view> ParsedCommand::value(std::string_view option) const {
  const auto found = values.find(option);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

const std::vector<CommandShape>& commandShapes() {
  return kShapes;
}

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return usageError("no command given");
  if (arguments.front() == "--help" || arguments.front() == "-h") {
    return {std::nullopt, true, "", nullptr};
  }
  const CommandShape* shape = findShape(arguments.front());
  if (shape == nullptr) return usageError("unknown command \"" + std::string(arguments[0]) + "\"");

  ParsedCommand command;
  command.shape = shape;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (optionsEnded || !isOption(argument)) {
      command.operands.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      command.help = true;
      return {std::move(command), false, "", nullptr};
    } else if (shape->flags.contains(argument)) {
      command.flags.insert(argument);
    } else if (shape->valueOptions.contains(argument)) {
      if (i + 1 == arguments.size()) {
        return usageError("option " + std::string(argument) + " needs a value", shape);
      }
      command.values[argument] = arguments[++i];
    } else {
      return usageError(
          "unknown option " + std::string(argument) + " for " + std::string(shape->name), shape);
    }
  }
  if (command.operands.size() < shape->leastOperands ||
      command.operands.size() > shape->mostOperands) {
    return usageError("wrong number of files for " + std::string(shape->name), shape);
  }
  return {std::move(command), false, "", nullptr};
}

std::string programUsage() {
  std::string text = "usage: torvik-map COMMAND [ARGUMENTS]\n\n";
  text += "Shows, checks, renders, compares and converts torvik level files, reading each\n";
  text += "with the editor's own loader.\n\ncommands:\n";
  for (const CommandShape& shape : commandShapes()) {
    text += "  torvik-map " + std::string(shape.usage) + "\n";
  }
  text += "\n\"torvik-map COMMAND --help\" tells more of each.\n";
  return text;
}

std::string commandUsage(const CommandShape& shape) {
  return "usage: torvik-map " + std::string(shape.usage) + "\n\n" + std::string(shape.description);
}

}  // namespace torvik::mapper
