/*
 * Turns the program's arguments into a CommandLine and builds the usage, help and version texts as
 * strings; nothing here prints or exits, so acting on the request is left to the caller. Parsing
 * is a single pass from left to right that stops at the first argument settling the outcome. The
 * help takes its lines about object keys from the table of object kinds through forEachKind, so a
 * change to a kind's key, name or erasability reaches the text by itself. The functions share no
 * mutable state and can be called in any order.
 */
#include "editor/command_line.hpp"

#include <utility>
#include <vector>

#include "levelfile/level_file.hpp"
#include "levelfile/level_tables.hpp"

namespace torvik {

namespace {

// Written out here because the erase key belongs to no kind, so forEachKind cannot supply it.
constexpr std::string_view kEraseKey = "d";

CommandLine misuse(std::string problem) {
  // The file name stays empty, so a caller must look at the request before using levelFile.
  return {Request::misuse, {}, std::move(problem), true};
}

// A key as the help names it: the space bar by its name, any other key by its character.
std::string keyName(std::string_view key) {
  return key == " " ? "Space" : std::string(key);
}

// "a, b and c", with `last` in place of "and".
std::string listed(const std::vector<std::string>& items, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The test for i > 0 keeps a lone item free of the joining word: one item gives "a", two give
    // "a and b", and an empty list gives an empty text.
    if (i + 1 == items.size() && i > 0) {
      text.append(" ").append(last).append(" ");
    } else if (i > 0) {
      text.append(", ");
    }
    text += items[i];
  }
  return text;
}

// A line of the key list: the key in a column of its own, then what it does.
std::string keyLine(std::string_view key, std::string_view does) {
  constexpr std::size_t kKeyColumn = 8;
  std::string line = "  " + std::string(key);
  // Pads to 10 characters, so "Space" gets three blanks after it and the descriptions line up with
  // the hand-written "arrows" line in helpText. resize also cuts, so a key name longer than 8
  // characters would lose its end.
  line.resize(2 + kKeyColumn, ' ');
  return line + std::string(does) + "\n";
}

// The keys of the kinds of object: one that places each, then "d" for those it erases.
std::string objectKeyLines() {
  std::string lines;
  std::vector<std::string> erased;
  forEachKind([&](const ObjectKind& kind) {
    lines += keyLine(keyName(kind.placeKey), "place a " + std::string(kind.object));
    if (kind.erasable) erased.push_back("the " + std::string(kind.object));
  });
  return lines + keyLine(kEraseKey, "erase " + listed(erased, "and") + " under the cursor");
}

// The keys that a left drag repeats: "Space, s, e or d".
std::string editKeys() {
  std::vector<std::string> keys;
  forEachKind([&](const ObjectKind& kind) { keys.push_back(keyName(kind.placeKey)); });
  keys.emplace_back(kEraseKey);
  return listed(keys, "or");
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  // The recover member is not listed and so keeps its default, false.
  CommandLine command{Request::edit, std::string(kLevelFileName), {}, true};
  bool fileGiven = false;
  bool optionsEnded = false;
  for (const std::string_view argument : arguments) {
    if (!optionsEnded && argument.starts_with('-')) {
      // Returns at once, so whichever comes first decides: "--bad --help" is a misuse, while
      // "--help --bad" shows the help.
      if (argument == "--help" || argument == "-h") return {Request::help, {}, {}, true};
      if (argument == "--version" || argument == "-V") return {Request::version, {}, {}, true};
      if (argument == "--no-mouse") {
        command.mouse = false;
        continue;
      }
      if (argument == "--recover") {
        command.recover = true;
        continue;
      }
      // A lone "-" ends up here too and is refused as an unknown option.
      if (argument != "--") return misuse("unknown option '" + std::string(argument) + "'");
      // From here on a leading "-" means nothing special, so in "-- --help" the second argument is
      // the FILE, and so is a second "--".
      optionsEnded = true;
      continue;
    }
    if (fileGiven) return misuse("more than one FILE: '" + std::string(argument) + "'");
    if (argument.empty()) return misuse("the FILE name is empty");
    // Copies the characters, so the result does not depend on the argument views staying alive.
    command.levelFile = argument;
    fileGiven = true;
  }
  return command;
}

std::string usageText() {
  return "Usage: torvik [--no-mouse] [--recover] [FILE]\n"
         "       torvik --help | --version\n";
}

std::string helpText() {
  return usageText() +
         "\n"
         "Edits the maze level in FILE, or in level.map in the current directory. At\n"
         "the start, J loads FILE and N begins with an empty level; Esc saves the level\n"
         "to FILE.\n"
         "\n"
         "Keys:\n"
         "  arrows  move the cursor\n" +
         objectKeyLines() +
         "  Ctrl+Z  on a terminal, undo the last edit and go to its cell: a key that\n"
         "          changed the level, or a whole mouse gesture from press to release\n"
         "  Ctrl+Y  on a terminal, redo the edit undone last\n"
         "  Esc     save and end\n"
         "\n"
         "Mouse, in a terminal that reports it:\n"
         "  left click  move the cursor to the cell, as the arrows would\n"
         "  left drag   move, doing the last of " +
         editKeys() +
         " typed at each cell\n"
         "  right       erase at the cell clicked or dragged over\n"
         "--no-mouse, or TORVIK_MOUSE=0 in the environment, leaves the mouse to the\n"
         "terminal.\n"
         "\n"
         "When SIGHUP, SIGTERM, SIGINT or SIGQUIT ends the editor, or the save fails, a\n"
         "level with unsaved edits goes to FILE.save, else to ~/.local/state/torvik/ (or\n"
         "$XDG_STATE_HOME/torvik/), else to a new directory in $TMPDIR or /tmp;\n"
         "standard error says where.\n"
         "\n"
         "On a terminal the editor keeps a journal of the level, .NAME.torvik-journal\n"
         "beside the level file (else in ~/.local/state/torvik/), written whenever it\n"
         "waits for a key. The next start keeps the level of an editor that ended unseen\n"
         "(SIGKILL, a power cut) as a rescue file, and refuses a second editor of the\n"
         "same file. With --recover, J loads those edits (or those in FILE.save) in place\n"
         "of FILE, and Esc saves them to FILE and removes the journal or rescue they came\n"
         "from.\n"
         "\n"
         "Options:\n"
         "  --no-mouse     leave the mouse to the terminal, for selecting text\n"
         "  --recover      go on with the edits of an editor that ended without saving\n"
         "  -h, --help     show this help and end\n"
         "  -V, --version  show the version and end\n";
}

std::string versionText() {
  // The pieces are joined at compile time, so TORVIK_VERSION must be a macro that expands to a
  // string literal.
  return "torvik " TORVIK_VERSION "\n";
}

}  // namespace torvik
