#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/key_texts.hpp"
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

inline const Text kRight{keys::right};
inline const Text kDown{keys::down};
inline const Text kLeft{keys::left};
inline const Text kUp{keys::up};
inline const Text kEsc{keys::escape};

}  // namespace torvik::testing
