#pragma once

#include <span>

#include "runtime/console.hpp"

namespace torvik {

// The positions of one object table, column first, as the drawing reads them.
struct TableView {
  std::span<const float> columns;
  std::span<const float> rows;
};

inline constexpr int kStartRow = 12;
inline constexpr int kStartColumn = 20;

// The status line on row 1; leaves colour 7 in effect.
void drawHud(Console& console, float score, float level, float lives);

// Every visible object, then the frame over rows 2..23; leaves colour 6 in effect.
void drawPlayfield(Console& console, TableView walls, TableView dots, TableView faces);

// "*" in colour 14 at a whole-numbered cell of the playfield.
void drawCursor(Console& console, int row, int column);

// " " at that cell in the colour in effect.
void eraseCursor(Console& console, int row, int column);

// "S" at row 12, column 20 in the colour in effect.
void drawStartMarker(Console& console);

}  // namespace torvik
