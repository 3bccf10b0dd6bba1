#pragma once

#include <cmath>

#include "display/screen_layout.hpp"
#include "levelfile/level_tables.hpp"
#include "runtime/console.hpp"

namespace torvik {

// Both run for every slot of every pass, so they are defined here, inline: the libraries are
// position-independent code, where a function exported from a .cpp may be replaced at load
// time, and the compiler calls such a function instead of folding it into the drawing loop.

// Whether an object at these stored values is drawn: strictly inside the frame, so a NaN or a
// huge value is never turned into a cell.
inline bool isVisible(float column, float row) {
  return column > static_cast<float>(layout::kFrameLeftColumn) &&
         column < static_cast<float>(layout::kFrameRightColumn) &&
         row > static_cast<float>(layout::kFrameTopRow) &&
         row < static_cast<float>(layout::kFrameBottomRow);
}

// The cell that shows a stored position: the nearest whole number, halves to the even one.
// The default floating-point rounding mode sends halves to the even neighbour. From 2^23 on,
// single-precision values are whole numbers one apart, so adding 2^23 to a smaller position
// rounds it in that mode: the same result as nearbyint, without a call into the maths library
// for every object of every pass.
inline int cellOf(float position) {
  constexpr float kWholeNumbersFrom = 0x1p23f;
  if (position >= 0.0f && position < 0x1p22f) {
    return static_cast<int>((position + kWholeNumbersFrom) - kWholeNumbersFrom);
  }
  return static_cast<int>(std::nearbyint(position));
}

// Writes the number text and one space as one item, then starts a new line.
void printNumber(Console& console, float value);

// The status line on row 1; leaves colour 7 in effect.
void drawHud(Console& console, float score, float level, float lives);

// Every visible object, then the frame over rows 2..23; leaves colour 6 in effect.
void drawPlayfield(Console& console, const LevelTables& tables);

// "*" in colour 14 at a whole-numbered cell of the playfield.
void drawCursor(Console& console, int row, int column);

// What each pass of the editor draws before it applies the key: the status line, the
// playfield and the cursor mark at that cell. The start marker comes after the key.
void drawEditorPicture(Console& console, float score, float level, float lives,
                       const LevelTables& tables, int cursorRow, int cursorColumn);

// " " at that cell in the colour in effect.
void eraseCursor(Console& console, int row, int column);

// "S" at row 12, column 20 in the colour in effect.
void drawStartMarker(Console& console);

}  // namespace torvik
