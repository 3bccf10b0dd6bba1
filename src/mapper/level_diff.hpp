#pragma once

#include <string>
#include <vector>

#include "levelfile/level_tables.hpp"

namespace torvik::mapper {

// Per table that changed, a heading line and one indented line per changed slot: an object
// that appeared, disappeared or moved, or a free slot whose values changed. Empty when the
// two levels hold the same values.
std::vector<std::string> levelDifferences(const LevelTables& before, const LevelTables& after);

}  // namespace torvik::mapper
