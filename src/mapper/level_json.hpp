#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "levelfile/level_tables.hpp"

namespace torvik::mapper {

// The JSON form of a level: an object with the arrays "walls", "dots" and "faces", each with
// all its slots in order, one per line, {"column": C, "row": R} or null for an erased slot
// (-1, -1). Every number reads back as exactly the value held. The values are finite, as
// the loader gives them.
std::string levelJson(const LevelTables& tables);

// Reads the JSON form; numbers are rounded once, straight to single precision. Nothing when
// the text is not a level's JSON form, and then `problem` says what is wrong, and where.
std::optional<LevelValues> levelFromJson(std::string_view text, std::string& problem);

}  // namespace torvik::mapper
