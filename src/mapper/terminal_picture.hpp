#pragma once

#include <string>

#include "runtime/screen_grid.hpp"
#include "terminal/terminal_profile.hpp"

namespace torvik::mapper {

// The bytes that draw `grid` on a terminal of `profile` through the editor's renderer, over
// the whole screen, and leave the terminal's own colours on with the cursor on row 24, the
// first row below the frame, so that a shell prompt hides none of the picture.
std::string terminalPicture(const ScreenGrid& grid, const terminal::TerminalProfile& profile);

}  // namespace torvik::mapper
