#pragma once

#include <cstdint>
#include <string>

#include "runtime/screen_grid.hpp"

namespace torvik::mapper {

// Appends the UTF-8 form of the code page 437 glyph of `code`.
void appendGlyph(std::string& out, std::uint8_t code);

// Whether a cell shows nothing but its background.
bool isBlankCell(const Cell& cell);

// The columns of `row` up to its last cell that is not blank, 0 for a blank row.
int usedColumns(const ScreenGrid& grid, int row);

}  // namespace torvik::mapper
