#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "levelfile/block_writer.hpp"
#include "levelfile/file_system.hpp"
#include "levelfile/level_tables.hpp"

namespace torvik {

inline constexpr std::string_view kLevelFileName = "level.map";

static_assert(kLevelValueCount == 1056, "the file holds 1,056 lines");

// Reads the first 1,056 values of the file `name`; failures throw FatalError, which names
// the load and the file.
void loadLevel(FileSystem& files, LevelValues& values, std::string_view name = kLevelFileName);

// Replaces the file `name` with the 1,056 values, one per line; failures throw FatalError,
// which names the save and the file.
void saveLevel(FileSystem& files, const LevelValues& values,
               std::string_view name = kLevelFileName);

// One line of the file: the number text of `value`, a space, CR, LF.
void writeNumberLine(BlockWriter& file, float value);

}  // namespace torvik
