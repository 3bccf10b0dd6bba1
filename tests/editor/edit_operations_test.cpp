/*
 * Checks how placing and erasing choose a slot in a level table. Placing takes the lowest free
 * slot and erasing frees the lowest slot that holds exactly the given position; both return
 * nothing when no slot changed. The tests set up slots directly or by placing, then look at the
 * tables themselves.
 */
#include "editor/edit_operations.hpp"

#include <gtest/gtest.h>

namespace torvik {
namespace {

class EditOperationsTest : public ::testing::Test {
 protected:
  EditOperationsTest() { initTables(tables); }
  LevelTables tables{};
};

// One value below 1 is enough to make a slot free: 10, 0.99 is free, while 1, 1 is taken.
TEST_F(EditOperationsTest, FreeSlotTestIsStrictOnEitherValue) {
  struct Case {
    float column;
    float row;
    bool free;
  };
  for (const Case& c : {Case{0.5F, 10.0F, true}, Case{10.0F, 0.99F, true}, Case{-3.0F, 5.0F, true},
                        Case{1.0F, 1.0F, false}, Case{5.5F, 3.0F, false}, Case{0.0F, 0.0F, true}}) {
    tables.walls.columns[0] = c.column;
    tables.walls.rows[0] = c.row;
    placeObject(tables.walls, 9.0F, 9.0F);
    // No case uses column 9, so finding it in slot 0 means that the place went there.
    const bool tookSlot0 = tables.walls.columns[0] == 9.0F;
    EXPECT_EQ(tookSlot0, c.free) << c.column << "," << c.row;
    initTables(tables);
  }
}

TEST_F(EditOperationsTest, TwoPlacesFillTwoSlotsEachEraseFreesOne) {
  placeObject(tables.walls, 20.0F, 12.0F);
  // Placing does not look for an object already in the cell, so the same position fills a second
  // slot.
  placeObject(tables.walls, 20.0F, 12.0F);
  EXPECT_EQ(tables.walls.columns[1], 20.0F);

  EXPECT_TRUE(eraseObject(tables.walls, 20.0F, 12.0F));
  EXPECT_EQ(tables.walls.columns[0], -1.0F);
  EXPECT_EQ(tables.walls.rows[0], -1.0F);
  EXPECT_EQ(tables.walls.columns[1], 20.0F);

  placeObject(tables.walls, 5.0F, 6.0F);  // the freed slot is reused first
  EXPECT_EQ(tables.walls.columns[0], 5.0F);
  EXPECT_EQ(tables.walls.rows[0], 6.0F);
}

TEST_F(EditOperationsTest, EraseWithoutMatchFindsAndChangesNothing) {
  tables.walls.columns[0] = 5.5F;
  tables.walls.rows[0] = 6.0F;
  placeObject(tables.faces, 7.0F, 7.0F);
  const LevelValues before = toFileOrder(tables);
  // Positions have to match exactly: 5.5 is not found at column 5, though both lie in the same
  // cell's range.
  EXPECT_FALSE(eraseObject(tables.walls, 5.0F, 6.0F));
  EXPECT_FALSE(eraseObject(tables.walls, 7.0F, 7.0F));  // faces are never erased
  EXPECT_FALSE(eraseObject(tables.dots, 7.0F, 7.0F));
  EXPECT_EQ(toFileOrder(tables), before);
}

TEST_F(EditOperationsTest, FullTablesIgnoreFurtherPlacing) {
  forEachKind(
      [](const ObjectKind& kind, auto& table) {
        // One place more than there are slots: the last finds none free and must leave the table
        // as it is.
        for (std::size_t i = 0; i <= kind.slots; ++i) placeObject(table, 3.0F, 4.0F);
      },
      tables);
  const LevelValues values = toFileOrder(tables);
  // A slot left free would show up here as some value other than 3 or 4.
  for (float value : values) EXPECT_TRUE(value == 3.0F || value == 4.0F);
  EXPECT_FALSE(placeObject(tables.walls, 5.0F, 6.0F));  // no slot changed: nothing to undo
}

TEST_F(EditOperationsTest, The102ndDotGoesToSlot101AndCanBeErased) {
  // These fill slots 0 to 100. The dot placed next has a position of its own, so the erase below
  // cannot match one of them instead.
  for (int i = 0; i < 101; ++i) placeObject(tables.dots, 2.0F, 3.0F);
  placeObject(tables.dots, 30.0F, 20.0F);
  EXPECT_EQ(tables.dots.columns[101], 30.0F);
  EXPECT_TRUE(eraseObject(tables.dots, 30.0F, 20.0F));
  EXPECT_EQ(tables.dots.columns[101], -1.0F);
}

}  // namespace
}  // namespace torvik
