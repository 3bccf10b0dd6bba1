#include "display/playfield_drawing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "runtime/number_text.hpp"

namespace torvik {

namespace {

namespace colour {
constexpr int wall = 6;
constexpr int frame = 6;
constexpr int status = 7;
constexpr int dot = 10;
constexpr int face = 12;
constexpr int cursor = 14;
}  // namespace colour

constexpr std::string_view kShade = "\xB1";
constexpr std::string_view kDot = ".";
constexpr std::string_view kFace = "\x02";

// A constant rather than repeatText(40, ...): the frame is drawn every pass and must not
// allocate.
constexpr std::array<char, kScreenColumns> kFrameEdgeCells = [] {
  std::array<char, kScreenColumns> cells{};
  cells.fill('\xB1');
  return cells;
}();
constexpr std::string_view kFrameEdge{kFrameEdgeCells.data(), kFrameEdgeCells.size()};

constexpr int kTopEdgeRow = 2;
constexpr int kBottomEdgeRow = 23;
constexpr int kLeftEdgeColumn = 1;
constexpr int kRightEdgeColumn = 40;

// Strict tests on the stored values, so a NaN or a huge value is never turned into a cell.
bool isVisible(float column, float row) {
  return column > 1.0F && column < 40.0F && row > 2.0F && row < 23.0F;
}

// Halves go to the even neighbour, as the default floating-point rounding mode does.
int cellOf(float position) {
  return static_cast<int>(std::nearbyint(position));
}

void drawObject(Console& console, const TableView& table, std::size_t slot,
                std::string_view glyph) {
  const float column = table.columns[slot];
  const float row = table.rows[slot];
  if (!isVisible(column, row)) return;
  console.locate(cellOf(row), cellOf(column));
  console.printText(glyph, LineEnd::newLine);
}

void drawFrame(Console& console) {
  console.setColor(colour::frame);
  console.locate(kTopEdgeRow, kLeftEdgeColumn);
  console.printText(kFrameEdge, LineEnd::newLine);
  console.locate(kBottomEdgeRow, kLeftEdgeColumn);
  console.printText(kFrameEdge, LineEnd::newLine);
  for (int row = kTopEdgeRow + 1; row < kBottomEdgeRow; ++row) {
    console.locate(row, kLeftEdgeColumn);
    console.printText(kShade, LineEnd::newLine);
    console.locate(row, kRightEdgeColumn);
    console.printText(kShade, LineEnd::newLine);
  }
}

void drawLabelledNumber(Console& console, int column, std::string_view label, float value) {
  console.locate(1, column);
  console.printText(label, LineEnd::stay);
  printNumber(console, value);
}

}  // namespace

void drawHud(Console& console, float score, float level, float lives) {
  console.setColor(colour::status);
  drawLabelledNumber(console, 1, "Score:", score);
  drawLabelledNumber(console, 15, "Level:", level);
  drawLabelledNumber(console, 30, "Lives:", lives);
}

// Slots are visited together by index, so among objects on one cell the highest slot wins,
// and for equal slots a face covers a dot and a dot covers a wall. Every face slot is drawn:
// a face that is stored and saved must be visible.
void drawPlayfield(Console& console, TableView walls, TableView dots, TableView faces) {
  console.setColor(colour::wall);
  const std::size_t slots =
      std::max({walls.columns.size(), dots.columns.size(), faces.columns.size()});
  for (std::size_t slot = 0; slot < slots; ++slot) {
    if (slot < walls.columns.size()) {
      console.setColor(colour::wall);
      drawObject(console, walls, slot, kShade);
    }
    if (slot < dots.columns.size()) {
      console.setColor(colour::dot);
      drawObject(console, dots, slot, kDot);
    }
    if (slot < faces.columns.size()) {
      console.setColor(colour::face);
      drawObject(console, faces, slot, kFace);
    }
  }
  drawFrame(console);
}

void drawCursor(Console& console, int row, int column) {
  console.setColor(colour::cursor);
  console.locate(row, column);
  console.printText("*", LineEnd::newLine);
}

void eraseCursor(Console& console, int row, int column) {
  console.locate(row, column);
  console.printText(" ", LineEnd::newLine);
}

void drawStartMarker(Console& console) {
  console.locate(kStartRow, kStartColumn);
  console.printText("S", LineEnd::newLine);
}

}  // namespace torvik
