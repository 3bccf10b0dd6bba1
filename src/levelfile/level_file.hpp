#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "levelfile/level_files.hpp"
#include "levelfile/level_tables.hpp"

namespace torvik {

inline constexpr std::string_view kLevelFileName = "level.map";

// The file holds every value of the tables, one a line; a table of LevelTables that
// forEachKind does not visit would be neither saved nor loaded.
static_assert(sizeof(LevelTables) == sizeof(LevelValues), "each table is a kind of the file");

// Reads the first kLevelValueCount values of the file `name`; failures throw FatalError,
// which names the load and the file.
void loadLevel(LevelFiles& files, LevelValues& values, std::string_view name = kLevelFileName);

// Replaces the file `name` with the values, one per line, handed to the file system in one
// piece; failures throw FatalError, which names the save and the file.
void saveLevel(LevelFiles& files, const LevelValues& values,
               std::string_view name = kLevelFileName);

// saveLevel of a level already made into its text by levelText; with `watchReplaced`, what
// the file that the save replaced held, as OutputFile::replacedContent says.
std::optional<std::string> saveLevelText(LevelFiles& files, std::string_view text,
                                         std::string_view name, bool watchReplaced);

// The text of the file that holds the values, one per line: the number text, a space, CR, LF.
std::string levelText(const LevelValues& values);

}  // namespace torvik
