#include "mapper/cell_glyphs.hpp"

#include "terminal/cp437_glyphs.hpp"

namespace torvik::mapper {

void appendGlyph(std::string& out, std::uint8_t code) {
  const char32_t character = terminal::cp437ToUnicode(code);
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (character < 0x80) {
    out += byte(character);
  } else if (character < 0x800) {
    out += byte(0xC0 | (character >> 6));
    out += byte(0x80 | (character & 0x3F));
  } else {
    out += byte(0xE0 | (character >> 12));
    out += byte(0x80 | ((character >> 6) & 0x3F));
    out += byte(0x80 | (character & 0x3F));
  }
}

bool isBlankCell(const Cell& cell) {
  return cell.code == 0 || cell.code == ' ';
}

int usedColumns(const ScreenGrid& grid, int row) {
  int used = kScreenColumns;
  while (used > 0 && isBlankCell(grid.at(row, used))) --used;
  return used;
}

}  // namespace torvik::mapper
