#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "levelfile/file_system.hpp"
#include "levelfile/level_tables.hpp"

namespace torvik {

inline constexpr std::string_view kLevelFileName = "level.map";

static_assert(kLevelValueCount == 1056, "the file holds 1,056 lines");

// Reads the first 1,056 values of the file `name`; failures throw FatalError, which names
// the load and the file.
void loadLevel(FileSystem& files, LevelValues& values, std::string_view name = kLevelFileName);

// Replaces the file `name` with the 1,056 values, one per line, handed to the file system in
// one piece; failures throw FatalError, which names the save and the file.
void saveLevel(FileSystem& files, const LevelValues& values,
               std::string_view name = kLevelFileName);

// saveLevel of a level already made into its text by levelText.
void saveLevelText(FileSystem& files, std::string_view text, std::string_view name);

// The text of the file that holds the 1,056 values, one per line: the number text, a space,
// CR, LF.
std::string levelText(const LevelValues& values);

}  // namespace torvik
