#pragma once

#include <string>
#include <vector>

#include "levelfile/level_tables.hpp"

namespace torvik::mapper {

// What a level designer wants to know about a level that loads, as the editor treats it:
// objects never seen, objects sharing a cell, positions between cells, and full tables.
std::vector<std::string> levelWarnings(const LevelTables& tables);

}  // namespace torvik::mapper
