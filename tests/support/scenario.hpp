#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/program.hpp"
#include "runtime/key_texts.hpp"
#include "runtime/screen_grid.hpp"
#include "runtime/text.hpp"

namespace torvik::testing {

using Files = std::map<std::string, std::string, std::less<>>;

// A run of the whole editor on the console model: the keys typed at the terminal, the
// level file and the other files found, and what came out.
struct Scenario {
  std::vector<Text> keys{};
  // Keys and mouse reports that the main loop's polls take before the keys still unused.
  std::vector<ConsoleInput> inputs{};
  std::optional<std::string> levelFileBefore{};
  std::optional<int> signalAtEnd{};  // ends the run once the keys are used up
  Files filesBefore{};
  std::set<std::string, std::less<>> refusingDirectories{};  // take no new content
  std::set<std::string, std::less<>> refusingRecords{};      // take a journal, but no record
  Files heldByOthers{};  // files that a live editor holds, and their content
  std::set<std::string, std::less<>> foreignFiles{};  // another user's files
  Files identities{};  // level file to its identity, for a file that is there
  ProgramSettings settings{};

  int exitStatus = -1;
  std::vector<ScreenGrid> screenAtEachPoll{};
  ScreenGrid finalScreen{};
  std::optional<std::string> levelFileAfter{};
  Files filesAfter{};
  std::string errors{};  // standard error
  // Standard error with each notice on one line again: a line that begins with two spaces
  // goes on with the one before.
  std::string said{};
  int keyWaits = 0;
  int giveBacks = 0;
  int giveBacksAtFirstError = -1;
  int takeOvers = 0;
};

void run(Scenario& scenario);

// The keys of a text, one per character; "\x1B" is Esc.
std::vector<Text> typed(std::string_view characters);

inline const Text kRight{keys::right};
inline const Text kDown{keys::down};
inline const Text kLeft{keys::left};
inline const Text kUp{keys::up};
inline const Text kEsc{keys::escape};

}  // namespace torvik::testing
