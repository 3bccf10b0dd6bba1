/*
 * Walks the grid from row and column 1, appending glyphs up to each row's last used column, then a
 * line feed.
 */
#include "mapper/plain_picture.hpp"

#include "mapper/cell_glyphs.hpp"

namespace torvik::mapper {

std::string plainPicture(const ScreenGrid& grid) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    const int used = usedColumns(grid, row);
    for (int column = 1; column <= used; ++column) appendGlyph(text, grid.at(row, column).code);
    text += '\n';
  }
  return text;
}

}  // namespace torvik::mapper
