#pragma once

#include <string>
#include <string_view>

#include "levelfile/file_system.hpp"
#include "levelfile/level_tables.hpp"

namespace torvik::mapper {

// The editor's loader and safe save, aimed at a file of any name instead of "level.map".
LevelValues loadLevelAt(FileSystem& files, std::string_view path);
void saveLevelAt(FileSystem& files, std::string_view path, const LevelValues& values);

}  // namespace torvik::mapper
