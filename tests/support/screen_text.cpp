/*
 * Turns a ScreenGrid into plain strings that a test can compare or print, with one character per
 * column, so that an index within a row is the column less one.
 */
#include "support/screen_text.hpp"

namespace torvik::testing {

std::string rowText(const ScreenGrid& grid, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const auto code = grid.at(row, column).code;
    text += code == 0xB1 ? '#' : code == 0x02 ? '@' : static_cast<char>(code);
  }
  return text;
}

std::string screenText(const ScreenGrid& grid) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    text += rowText(grid, row);
    if (row < kScreenRows) text += '\n';
  }
  return text;
}

std::string rowColours(const ScreenGrid& grid, int row) {
  std::string colours;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const Cell& cell = grid.at(row, column);
    // The foreground must be 0 to 15 to stay within the digits: 12 gives 'c'.
    colours += cell.code == ' ' ? ' ' : "0123456789abcdef"[cell.foreground];
  }
  return colours;
}

}  // namespace torvik::testing
