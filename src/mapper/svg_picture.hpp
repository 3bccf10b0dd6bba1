#pragma once

#include <string>

#include "runtime/screen_grid.hpp"

namespace torvik::mapper {

// An SVG picture of `grid`: cells of 8 by 16 units on black, each glyph that is not blank as
// its code page 437 character in the cell's PC colour, squeezed to the cell's width; the
// picture is `scale` times 320 by 400 pixels. Shapes of glyphs come from the viewer's
// monospace font.
std::string svgPicture(const ScreenGrid& grid, int scale);

}  // namespace torvik::mapper
