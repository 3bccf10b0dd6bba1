/*
 * Checks the warnings about objects in a level that the editor hides, moves to another cell or has
 * no room for. Each test puts objects into the tables of a fresh level and compares the exact text
 * of the warnings. Several then draw the level with loadedPicture or call the editor's own
 * placeObject and eraseObject, so that a warning is held against what the editor really does. A
 * change in the drawing order or the rounding therefore has to be matched in the warnings.
 */
#include "mapper/level_check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editor/edit_operations.hpp"
#include "mapper/loaded_picture.hpp"
#include "project_levels.hpp"

namespace torvik::mapper {
namespace {

using ::testing::ElementsAre;
using testing::freshTables;
using ::testing::IsEmpty;
using testing::put;

TEST(LevelWarnings, AFreshLevelHasNone) {
  EXPECT_THAT(levelWarnings(freshTables()), IsEmpty());
}

TEST(LevelWarnings, NameTheObjectsThatTheEditorNeverShows) {
  LevelTables tables = freshTables();
  put(tables.walls, 3, 40.0F, 5.0F);    // on the frame's column
  put(tables.dots, 150, 10.0F, 1.0F);   // on the status line
  put(tables.faces, 4, 1e30F, 7.0F);    // far away
  put(tables.walls, 7, 39.5F, 5.0F);    // rounds onto the frame, which is drawn last
  put(tables.dots, 9, 20.0F, 12.0F);    // under the start marker
  put(tables.faces, 25, 21.0F, 12.0F);  // the last face slot is drawn like any other
  // Warnings follow the tables, walls then dots then faces, and the slots within each, not the
  // order of the calls above. Wall 7 gets two, one for its fractional column and one for the frame
  // that hides it.
  EXPECT_THAT(
      levelWarnings(tables),
      ElementsAre("walls slot 3 at column 40, row 5 lies outside the playfield and is never drawn",
                  "walls slot 7 at column 39.5, row 5 is not on a whole cell: it is drawn at "
                  "column 40, row 5, and \"d\" cannot erase it",
                  "walls slot 7 at column 39.5, row 5 is drawn under the frame and never seen",
                  "dots slot 9 at column 20, row 12 is under the start marker and never seen",
                  "dots slot 150 at column 10, row 1 lies outside the playfield and is never drawn",
                  "faces slot 4 at column 1e+30, row 7 lies outside the playfield and is never "
                  "drawn"));

  // What the warnings promise: none of those objects changes what the editor shows, and the
  // face in slot 25 is seen.
  put(tables.faces, 25, -1.0F, -1.0F);
  // Slot 25 is freed first because its face is visible and would make the pictures differ.
  EXPECT_EQ(loadedPicture(tables), loadedPicture(freshTables()));
  put(tables.faces, 25, 21.0F, 12.0F);
  // The grid is asked by row and then column, the reverse of put.
  EXPECT_EQ(loadedPicture(tables).at(12, 21).code, 2);
}

TEST(LevelWarnings, TellWhichOfTheObjectsOnOneCellShows) {
  struct Case {
    const char* name;
    void (*place)(LevelTables&);
    const char* warning;
    std::uint8_t shownCode;
  };
  // Slots are drawn in rising order and later objects cover earlier ones, so slot 5 beats slot 2
  // whatever the kind. Within one slot the order is wall, dot, face.
  const Case cases[] = {
      {"the highest slot shows",
       [](LevelTables& t) {
         put(t.faces, 2, 10.0F, 7.0F);
         put(t.walls, 5, 10.0F, 7.0F);
       },
       "faces slot 2 and walls slot 5 are on column 10, row 7: walls slot 5 shows", 0xB1},
      {"in one slot a dot covers a wall and a face covers both",
       [](LevelTables& t) {
         put(t.walls, 5, 10.0F, 7.0F);
         put(t.faces, 5, 10.0F, 7.0F);
         put(t.dots, 5, 10.0F, 7.0F);
       },
       "walls slot 5, dots slot 5 and faces slot 5 are on column 10, row 7: faces slot 5 shows",
       0x02},
      {"positions that round to one cell share it",
       [](LevelTables& t) {
         put(t.dots, 8, 10.0F, 7.0F);
         // 10.4 rounds to 10 and 6.6 to 7, the cell that the dot holds.
         put(t.walls, 1, 10.4F, 6.6F);
       },
       "walls slot 1 and dots slot 8 are on column 10, row 7: dots slot 8 shows", '.'},
  };
  for (const Case& c : cases) {
    LevelTables tables = freshTables();
    c.place(tables);
    // The shared cell is reported last; in the third case the wall's fractional position brings a
    // warning of its own before it.
    EXPECT_EQ(levelWarnings(tables).back(), c.warning) << c.name;
    EXPECT_EQ(loadedPicture(tables).at(7, 10).code, c.shownCode) << c.name;
  }
}

TEST(LevelWarnings, GiveTheCellOfAPositionBetweenCells) {
  LevelTables tables = freshTables();
  put(tables.dots, 0, 10.5F, 7.0F);
  put(tables.faces, 0, 11.0F, 7.5F);
  // A half goes to the even neighbour: column 10.5 becomes 10, while row 7.5 becomes 8. The remark
  // about "d" is expected for the dot but not for the face.
  EXPECT_THAT(levelWarnings(tables),
              ElementsAre("dots slot 0 at column 10.5, row 7 is not on a whole cell: it is drawn "
                          "at column 10, row 7, and \"d\" cannot erase it",
                          "faces slot 0 at column 11, row 7.5 is not on a whole cell: it is drawn "
                          "at column 11, row 8"));
  const ScreenGrid picture = loadedPicture(tables);
  EXPECT_EQ(picture.at(7, 10).code, '.');
  EXPECT_EQ(picture.at(8, 11).code, 2);
  // The erase looks for the exact position, so a dot at 10.5 is not found from column 10 although
  // it is drawn there.
  EXPECT_FALSE(
      eraseObject(tables.dots, 10.0F, 7.0F));  // the cursor only ever stands on whole cells
}

TEST(LevelWarnings, SayWhenATableIsFullSoThatAPlaceDoesNothing) {
  LevelTables tables = freshTables();
  // Faces 0 to 24 go side by side on row 4, at columns 2 to 26, so no two share a cell and no
  // other warning mixes in.
  for (std::size_t slot = 0; slot < 25; ++slot) {
    put(tables.faces, slot, static_cast<float>(2 + slot), 4.0F);
  }
  put(tables.faces, 25, -1.0F, -1.0F);
  // One free slot out of 26 is enough to keep the warning away.
  EXPECT_THAT(levelWarnings(tables), IsEmpty());

  put(tables.faces, 25, 2.0F, 5.0F);
  EXPECT_THAT(levelWarnings(tables),
              ElementsAre("the faces table is full (all 26 slots hold objects): placing a "
                          "further face in the editor does nothing"));
  const LevelTables before = tables;
  placeObject(tables.faces, 30.0F, 10.0F);
  // Column 30, row 10 is an empty cell, so nothing but the full table stops the new face.
  EXPECT_EQ(toFileOrder(tables), toFileOrder(before));
}

}  // namespace
}  // namespace torvik::mapper
