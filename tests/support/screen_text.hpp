#pragma once

#include <string>

#include "runtime/screen_grid.hpp"

namespace torvik::testing {

// One row of the screen as readable text: the shade as '#', the face as '@'.
std::string rowText(const ScreenGrid& grid, int row);

// The whole screen, rows joined by '\n'.
std::string screenText(const ScreenGrid& grid);

// One row's foreground colours as hex digits, a space for every blank cell.
std::string rowColours(const ScreenGrid& grid, int row);

}  // namespace torvik::testing
