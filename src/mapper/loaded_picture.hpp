#pragma once

#include "levelfile/level_tables.hpp"
#include "runtime/screen_grid.hpp"

namespace torvik::mapper {

// The screen as the editor shows it after loading `tables`, at the end of its first pass:
// status line, objects, frame, the cursor mark on the start cell and the start marker on it.
ScreenGrid loadedPicture(const LevelTables& tables);

}  // namespace torvik::mapper
