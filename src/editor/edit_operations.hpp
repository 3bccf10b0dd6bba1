#pragma once

#include "levelfile/level_tables.hpp"

namespace torvik {

// Each place operation fills the first free slot of its table, or does nothing when full.
void placeWall(LevelTables& tables, float column, float row);
void placeDot(LevelTables& tables, float column, float row);
void placeFace(LevelTables& tables, float column, float row);

// Each erase frees the lowest slot that holds exactly (column, row) and returns whether it
// found one. The drawing never blanks a freed object, so the caller clears the screen then.
bool eraseWall(LevelTables& tables, float column, float row);
bool eraseDot(LevelTables& tables, float column, float row);

}  // namespace torvik
