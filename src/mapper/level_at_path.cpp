/*
 * Lets callers name a level by its path and get the values returned, where loadLevel fills an
 * object passed to it.
 */
#include "mapper/level_at_path.hpp"

#include "levelfile/level_file.hpp"

namespace torvik::mapper {

LevelValues loadLevelAt(FileSystem& files, std::string_view path) {
  LevelValues values{};
  loadLevel(files, values, path);
  return values;
}

void saveLevelAt(FileSystem& files, std::string_view path, const LevelValues& values) {
  saveLevel(files, values, path);
}

}  // namespace torvik::mapper
