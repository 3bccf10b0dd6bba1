#pragma once

#include <string>

#include "runtime/screen_grid.hpp"

namespace torvik::mapper {

// The 25 rows as lines of UTF-8 text, each without its trailing blanks and ended by LF.
std::string plainPicture(const ScreenGrid& grid);

}  // namespace torvik::mapper
