#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/cursor.hpp"
#include "levelfile/level_files.hpp"
#include "levelfile/level_tables.hpp"
#include "levelfile/previous_level.hpp"
#include "runtime/console.hpp"

namespace torvik {

struct Status {
  float score = 0.0F;
  float level = 0.0F;
  float lives = 0.0F;
};

// Everything the run edits, and the level it started from: the one loaded, or the empty
// start. The caller owns it, so that it still holds the level when the run is cut short.
struct EditorState {
  LevelTables tables{};
  Cursor cursor{};
  Status status{};
  LevelValues startLevel{};
  // Counts the changes of the tables (objects placed or erased, steps undone or redone): while
  // it stands still the tables are as they were, and nobody needs to compare them.
  std::uint64_t edits = 0;
  // The level file when the run started, or when it was loaded.
  SeenOnDisk disk{};
  bool loaded = false;  // J was answered
};

// Whether the level held differs, by value, from the one the run started from.
bool levelChanged(const EditorState& state);

// The whole run on the level file `levelFile`: a level in a directory that does not exist is
// refused before the terminal is taken; then start-up, the load question, the main loop
// until Esc, and the save, which keeps the level it replaces in "<levelFile>~". J loads the
// file `loadFrom` instead when it is given. Failures leave as FatalError, a signal from
// another process as EndedBySignal. The end of redirected input returns at once, nothing
// saved; a device whose keys end throws InputEnded.
PreviousLevel runEditor(Console& console, LevelFiles& files, std::string_view levelFile,
                        EditorState& state, std::string_view loadFrom = {});

}  // namespace torvik
