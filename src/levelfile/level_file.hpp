#pragma once

#include <array>
#include <cstddef>

#include "levelfile/block_writer.hpp"
#include "levelfile/file_system.hpp"
#include "levelfile/level_tables.hpp"

namespace torvik {

inline constexpr std::string_view kLevelFileName = "level.map";

static_assert(kLevelValueCount == 1056, "the file holds 1,056 lines");

// Reads the first 1,056 values of "level.map"; failures throw FatalError.
void loadLevel(FileSystem& files, LevelValues& values);

// Replaces "level.map" with the 1,056 values, one per line; failures throw FatalError.
void saveLevel(FileSystem& files, const LevelValues& values);

// One line of the file: the number text of `value`, a space, CR, LF.
void writeNumberLine(BlockWriter& file, float value);

}  // namespace torvik
