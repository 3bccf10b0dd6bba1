/*
 * Writes a screen grid as SVG text, going through the cells row by row and giving each up to two
 * elements: a background rectangle and then its character. Later SVG elements paint over earlier
 * ones, so the black base comes first and each cell's rectangle precedes its text. All coordinates
 * are in unscaled units; the scale touches only the outer size.
 */
#include "mapper/svg_picture.hpp"

#include <array>
#include <cstdio>

#include "mapper/cell_glyphs.hpp"
#include "terminal/cp437_glyphs.hpp"
#include "terminal/pc_palette.hpp"

namespace torvik::mapper {

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
// Distance from a cell's top to the text baseline, because SVG places text by its baseline: row 2
// starts at y 16 and its text sits at 28.
constexpr int kBaseline = 12;

std::string hexColour(terminal::Rgb colour) {
  // Eight chars hold "#", six hex digits and the terminating null.
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text.data();
}

// These three characters would be read as markup if they stood bare in XML text.
void appendEscaped(std::string& out, std::uint8_t code) {
  if (code == '<') {
    out += "&lt;";
  } else if (code == '>') {
    out += "&gt;";
  } else if (code == '&') {
    out += "&amp;";
  } else {
    appendGlyph(out, code);
  }
}

}  // namespace

std::string svgPicture(const ScreenGrid& grid, int scale) {
  const int width = kCellWidth * kScreenColumns;
  const int height = kCellHeight * kScreenRows;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // A scale of 2 gives a size of 640 by 800 over a viewBox of 320 by 400, so the viewer does the
  // enlarging.
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width * scale) +
         "\" height=\"" + std::to_string(height * scale) + "\" viewBox=\"0 0 " +
         std::to_string(width) + " " + std::to_string(height) + "\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
  out += "<g font-family=\"monospace\" font-size=\"" + std::to_string(kCellHeight - 2) +
         "\" text-anchor=\"start\">\n";
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = grid.at(row, column);
      const int x = (column - 1) * kCellWidth;
      const int y = (row - 1) * kCellHeight;
      // Background 0 needs no rectangle, since the black base already covers the cell.
      if (cell.background != 0) {
        out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
               "\" fill=\"" + hexColour(terminal::pcColourRgb(cell.background)) + "\"/>\n";
      }
      // Tested only after the background is drawn, so a blank cell still shows its colour.
      if (terminal::isBlankCode(cell.code)) continue;
      out += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y + kBaseline) +
             "\" textLength=\"" + std::to_string(kCellWidth) +
             "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" +
             hexColour(terminal::pcColourRgb(cell.foreground)) + "\">";
      appendEscaped(out, cell.code);
      out += "</text>\n";
    }
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace torvik::mapper
