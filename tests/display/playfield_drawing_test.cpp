/*
 * Draws the editor's picture through a console on a scripted device and compares the cells of its
 * grid, glyphs and colours apart, with the rows expected. A test puts objects into slots of the
 * fixture's level tables, runs a draw pass and reads the grid back. The order within the pass
 * decides what is seen, since a later draw covers an earlier one in the same cell. Rows and
 * columns count from 1 on the screen but from 0 inside a row's string, and colours read as one
 * hexadecimal digit a cell.
 */
#include "display/playfield_drawing.hpp"

#include <gtest/gtest.h>

#include <array>

#include "support/fakes.hpp"
#include "support/screen_text.hpp"

namespace torvik {
namespace {

using testing::rowColours;
using testing::rowText;
using testing::screenText;

// Positions for the drawing; every slot starts free.
LevelTables freeTables() {
  LevelTables tables{};
  forEachKind(
      [](const ObjectKind& kind, auto& table) {
        // The bound comes from the kind, so each table is marked up to its own last slot, whatever
        // its size.
        for (std::size_t slot = 0; slot < kind.slots; ++slot) markErased(table, slot);
      },
      tables);
  return tables;
}

class Drawing : public ::testing::Test {
 protected:
  // The expected rows are 40 characters wide, so the console has to be in its 40-column mode
  // before the first draw.
  Drawing() { console.setWidth40(); }
  void drawPass(int cursorRow = 12, int cursorColumn = 20) {
    drawHud(console, 0.0F, 0.0F, 0.0F);
    drawPlayfield(console, tables);
    // After the playfield, so that the mark covers an object; the start marker follows and covers
    // the mark when both are at row 12, column 20.
    drawCursor(console, cursorRow, cursorColumn);
    drawStartMarker(console);
  }
  const ScreenGrid& grid() const { return console.grid(); }

  testing::ScriptedDevice device;
  // Initialised from `device`, so it has to stay declared below it: members are initialised in the
  // order of their declaration.
  Console console{{device}};
  LevelTables tables = freeTables();
};

// All 25 rows of 40 columns: the status on row 1, the frame from row 2 to row 23, two blank rows
// below it. No newline follows the last row.
const std::string kEmptyEditor =
    "Score: 0      Level: 0       Lives: 0   \n"
    "########################################\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                  S                   #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "#                                      #\n"
    "########################################\n"
    "                                        \n"
    "                                        ";

TEST_F(Drawing, EmptyEditorShowsStatusFrameAndMarkerOverCursor) {
  drawPass();
  EXPECT_EQ(screenText(grid()), kEmptyEditor);
  EXPECT_EQ(rowColours(grid(), 1), "777777 7      777777 7       777777 7   ");
  EXPECT_EQ(rowColours(grid(), 2), std::string(40, '6'));
  // Colour 14 reads as 'e' and a blank cell as a space, which leaves the frame's 6 at both ends
  // and the marker between them.
  EXPECT_EQ(rowColours(grid(), 12), "6                  e                   6");
  EXPECT_EQ(console.foreground(), 14);
  EXPECT_EQ(console.outputRow(), 13);  // the screen never scrolls
}

TEST_F(Drawing, ObjectGlyphsAndColoursAndTheCursorOverThem) {
  tables.walls.columns[0] = 5.0F, tables.walls.rows[0] = 4.0F;
  tables.dots.columns[0] = 6.0F, tables.dots.rows[0] = 4.0F;
  tables.faces.columns[0] = 7.0F, tables.faces.rows[0] = 4.0F;
  tables.faces.columns[25] = 8.0F, tables.faces.rows[25] = 4.0F;  // the last face slot is drawn too
  tables.walls.columns[1] = 9.0F, tables.walls.rows[1] = 4.0F;
  // The cursor stands on the wall at column 9, so that cell has to read '*' in colour e, not '#'
  // in 6.
  drawPass(4, 9);
  EXPECT_EQ(rowText(grid(), 4), "#   #.@@*                              #");
  EXPECT_EQ(rowColours(grid(), 4), "6   6acce                              6");
}

TEST_F(Drawing, VisibilityWindowAndRoundingOnFractionalPositions) {
  const std::array<std::pair<float, float>, 8> walls{{
      {1.0F, 5.0F},    // column 1: outside the window
      {40.0F, 6.0F},   // column 40: outside
      {1.5F, 7.0F},    // drawn in column 2
      {2.5F, 8.0F},    // halves to even: column 2
      {3.5F, 9.0F},    // column 4
      {39.5F, 10.0F},  // rounds onto the frame, which covers it
      {10.0F, 2.5F},   // row 2: the frame covers it
      {11.0F, 22.5F},  // row 22
  }};
  for (std::size_t i = 0; i < walls.size(); ++i) {
    tables.walls.columns[i] = walls[i].first;
    tables.walls.rows[i] = walls[i].second;
  }
  // 1e30 is far beyond the range of an int, where converting a float is undefined: the position
  // has to be ruled out before any such conversion, and row 5 stays empty.
  tables.walls.columns[20] = 1e30F, tables.walls.rows[20] = 5.0F;
  // The cursor is put on row 3, which none of the checks below reads.
  drawPass(3, 39);
  EXPECT_EQ(rowText(grid(), 5), "#                                      #");
  EXPECT_EQ(rowText(grid(), 6), "#                                      #");
  EXPECT_EQ(rowText(grid(), 7), "##                                     #");
  EXPECT_EQ(rowText(grid(), 8), "##                                     #");
  EXPECT_EQ(rowText(grid(), 9), "#  #                                   #");
  EXPECT_EQ(rowText(grid(), 10), "#                                      #");
  EXPECT_EQ(rowText(grid(), 22), "#         #                            #");
  EXPECT_EQ(rowText(grid(), 2), std::string(40, '#'));
}

// The higher slot wins whatever its kind: wall 5 covers dot 3, and wall 30 covers face 3. Only
// equal slots leave it to the kind, so dot 3 covers wall 3 and face 3 covers dot 3.
TEST_F(Drawing, SharedCellHighestSlotThenFaceOverDotOverWall) {
  struct Case {
    // 99 stands for no wall and no dot too, so a case cannot name slot 99 itself.
    std::size_t wallSlot;
    std::size_t dotSlot;
    std::size_t faceSlot;  // 99: no face
    char shown;
  };
  // Slots are looked at eight at a time: the order holds across a group's edge and up to
  // each table's last slot.
  for (const Case& c : {Case{5, 3, 99, '#'}, Case{3, 3, 99, '.'}, Case{99, 3, 3, '@'},
                        Case{30, 99, 3, '#'}, Case{8, 7, 99, '#'}, Case{7, 8, 99, '.'},
                        Case{300, 200, 25, '#'}, Case{99, 200, 25, '.'}, Case{99, 99, 25, '@'}}) {
    LevelTables fresh = freeTables();
    if (c.wallSlot != 99)
      fresh.walls.columns[c.wallSlot] = 10.0F, fresh.walls.rows[c.wallSlot] = 5.0F;
    if (c.dotSlot != 99) fresh.dots.columns[c.dotSlot] = 10.0F, fresh.dots.rows[c.dotSlot] = 5.0F;
    if (c.faceSlot != 99)
      fresh.faces.columns[c.faceSlot] = 10.0F, fresh.faces.rows[c.faceSlot] = 5.0F;
    tables = fresh;
    // Wipes the picture of the case before, so that the glyph read below comes from this pass.
    console.clearScreen();
    drawPass();
    EXPECT_EQ(rowText(grid(), 5)[9], c.shown)
        << c.wallSlot << " " << c.dotSlot << " " << c.faceSlot;
  }
}

TEST_F(Drawing, MarkerCoversAnObjectEraseCursorBlanksInCurrentColour) {
  tables.walls.columns[0] = 20.0F, tables.walls.rows[0] = 12.0F;
  drawPass(5, 5);
  EXPECT_EQ(rowText(grid(), 12)[19], 'S');
  EXPECT_EQ(grid().at(12, 20).foreground, 14);
  // The marker was drawn last and left 14 as the current colour; the blank is written in it.
  eraseCursor(console, 5, 5);
  EXPECT_EQ(grid().at(5, 5).code, ' ');
  EXPECT_EQ(grid().at(5, 5).foreground, 14);
}

}  // namespace
}  // namespace torvik
