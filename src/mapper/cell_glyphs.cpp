/*
 * Turns code page 437 cells into UTF-8 text and finds where the visible part of a row ends.
 */
#include "mapper/cell_glyphs.hpp"

#include <array>

#include "terminal/cp437_glyphs.hpp"

namespace torvik::mapper {

void appendGlyph(std::string& out, std::uint8_t code) {
  std::array<char, 3> bytes{};
  out.append(bytes.data(), terminal::cp437ToUtf8(code, bytes));
}

bool isBlankCell(const Cell& cell) {
  return terminal::isBlankCode(cell.code);
}

int usedColumns(const ScreenGrid& grid, int row) {
  // Columns count from 1, so the count is also the column looked at.
  int used = kScreenColumns;
  while (used > 0 && isBlankCell(grid.at(row, used))) --used;
  return used;
}

}  // namespace torvik::mapper
