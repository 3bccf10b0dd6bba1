#pragma once

#include <string>
#include <string_view>

#include "levelfile/file_system.hpp"
#include "levelfile/level_tables.hpp"

namespace torvik::mapper {

// The editor's loader and safe save, for the level file at `path`.
LevelValues loadLevelAt(FileSystem& files, std::string_view path);
void saveLevelAt(FileSystem& files, std::string_view path, const LevelValues& values);

}  // namespace torvik::mapper
