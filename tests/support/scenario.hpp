#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_grid.hpp"
#include "runtime/text.hpp"

namespace torvik::testing {

// A run of the whole editor on the console model: the keys typed at the terminal, the
// level file found in the directory, and what came out.
struct Scenario {
  std::vector<Text> keys;
  std::optional<std::string> levelFileBefore;

  int exitStatus = -1;
  std::vector<ScreenGrid> screenAtEachPoll;
  ScreenGrid finalScreen;
  std::optional<std::string> levelFileAfter;
  int keyWaits = 0;
  int giveBacks = 0;
};

void run(Scenario& scenario);

// The keys of a text, one per character; "\x1B" is Esc.
std::vector<Text> typed(std::string_view characters);

inline const Text kRight{"\0M", 2};
inline const Text kDown{"\0P", 2};
inline const Text kLeft{"\0K", 2};
inline const Text kUp{"\0H", 2};
inline const Text kEsc{"\x1B"};

}  // namespace torvik::testing
