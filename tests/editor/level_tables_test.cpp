/*
 * Checks how walls, dots and faces fill fixed tables of slots, how erasing frees a slot and clears
 * the screen, and how the tables map to the flat order of the level file. The fixture gives each
 * test freshly initialised tables and its own console. In file order a slot's column and row stand
 * side by side, walls first, then dots, then faces: 301, 201 and 26 slots, 1056 values.
 */
#include "editor/level_tables.hpp"

#include <gtest/gtest.h>

#include "support/fakes.hpp"

namespace torvik {
namespace {

class LevelTablesTest : public ::testing::Test {
 protected:
  LevelTablesTest() {
    console.setWidth40();
    initTables(tables);
  }
  // Writes a mark that only a screen clear removes.
  void markScreen() {
    console.locate(25, 1);
    console.printText("#", LineEnd::stay);
  }
  bool screenWasCleared() const { return console.grid().at(25, 1).code == ' '; }

  // Members are built in declaration order, so the device must stay above the console that is
  // built from it.
  testing::ScriptedDevice device;
  Console console{{device}};
  LevelTables tables{};
};

TEST_F(LevelTablesTest, InitialStateLeavesTheUpperDotsAndTheLastFaceAtZero) {
  const LevelValues values = toFileOrder(tables);
  for (std::size_t i = 0; i < 602 + 202; ++i) EXPECT_EQ(values[i], -1.0F) << i;
  for (std::size_t i = 804; i < 1004; ++i) EXPECT_EQ(values[i], 0.0F) << i;
  for (std::size_t i = 1004; i < 1054; ++i) EXPECT_EQ(values[i], -1.0F) << i;
  EXPECT_EQ(values[1054], 0.0F);
  EXPECT_EQ(values[1055], 0.0F);
}

TEST_F(LevelTablesTest, FreeSlotTestIsStrictOnEitherValue) {
  struct Case {
    float column;
    float row;
    bool free;
  };
  // A slot is free when its column or its row is below 1: 0.99 is free, exactly 1 is not. If slot
  // 0 is taken, the wall goes to slot 1 and slot 0 keeps its values.
  for (const Case& c : {Case{0.5F, 10.0F, true}, Case{10.0F, 0.99F, true}, Case{-3.0F, 5.0F, true},
                        Case{1.0F, 1.0F, false}, Case{5.5F, 3.0F, false}, Case{0.0F, 0.0F, true}}) {
    tables.walls.columns[0] = c.column;
    tables.walls.rows[0] = c.row;
    placeWall(tables, 9.0F, 9.0F);
    const bool tookSlot0 = tables.walls.columns[0] == 9.0F;
    EXPECT_EQ(tookSlot0, c.free) << c.column << "," << c.row;
    initTables(tables);
  }
}

TEST_F(LevelTablesTest, PlacingTwiceFillsTwoSlotsAndEachEraseFreesOneAndClears) {
  placeWall(tables, 20.0F, 12.0F);
  placeWall(tables, 20.0F, 12.0F);
  EXPECT_EQ(tables.walls.columns[1], 20.0F);

  markScreen();
  eraseWall(tables, console, 20.0F, 12.0F);
  EXPECT_TRUE(screenWasCleared());
  EXPECT_EQ(tables.walls.columns[0], -1.0F);
  EXPECT_EQ(tables.walls.rows[0], -1.0F);
  EXPECT_EQ(tables.walls.columns[1], 20.0F);

  placeWall(tables, 5.0F, 6.0F);  // the freed slot is reused first
  EXPECT_EQ(tables.walls.columns[0], 5.0F);
  EXPECT_EQ(tables.walls.rows[0], 6.0F);
}

TEST_F(LevelTablesTest, EraseWithoutAnExactMatchChangesNothingAndDoesNotClear) {
  // Half a column off: the match is exact, so 5.5 is not erased as 5.
  tables.walls.columns[0] = 5.5F;
  tables.walls.rows[0] = 6.0F;
  placeFace(tables, 7.0F, 7.0F);
  const LevelValues before = toFileOrder(tables);
  markScreen();
  eraseWall(tables, console, 5.0F, 6.0F);
  eraseWall(tables, console, 7.0F, 7.0F);  // faces are never erased
  eraseDot(tables, console, 7.0F, 7.0F);
  EXPECT_FALSE(screenWasCleared());
  EXPECT_EQ(toFileOrder(tables), before);
}

TEST_F(LevelTablesTest, FullTablesIgnoreFurtherPlacing) {
  // One placement more than the table has slots, here and in the two loops below.
  for (int i = 0; i < 302; ++i) placeWall(tables, 3.0F, 4.0F);
  for (int i = 0; i < 202; ++i) placeDot(tables, 3.0F, 4.0F);
  for (int i = 0; i < 27; ++i) placeFace(tables, 3.0F, 4.0F);
  const LevelValues values = toFileOrder(tables);
  for (float value : values) EXPECT_TRUE(value == 3.0F || value == 4.0F);
}

TEST_F(LevelTablesTest, The102ndDotGoesToSlot101AndCanBeErased) {
  // These fill the slots that start at -1. Slot 101 starts at 0, which is also below 1 and so
  // free.
  for (int i = 0; i < 101; ++i) placeDot(tables, 2.0F, 3.0F);
  placeDot(tables, 30.0F, 20.0F);
  EXPECT_EQ(tables.dots.columns[101], 30.0F);
  markScreen();
  eraseDot(tables, console, 30.0F, 20.0F);
  EXPECT_TRUE(screenWasCleared());
  EXPECT_EQ(tables.dots.columns[101], -1.0F);
}

TEST_F(LevelTablesTest, FileOrderRoundTripsEverySlot) {
  LevelValues values{};
  // With its own index as value, a swapped or skipped slot shows: wall row 300 is value 2 * 300 +
  // 1 = 601.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
  fromFileOrder(values, tables);
  EXPECT_EQ(tables.walls.columns[0], 0.0F);
  EXPECT_EQ(tables.walls.rows[300], 601.0F);
  EXPECT_EQ(tables.dots.columns[0], 602.0F);
  EXPECT_EQ(tables.faces.columns[0], 1004.0F);
  EXPECT_EQ(tables.faces.rows[25], 1055.0F);
  EXPECT_EQ(toFileOrder(tables), values);
}

}  // namespace
}  // namespace torvik
