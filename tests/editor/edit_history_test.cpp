/*
 * Checks that undo and redo take the level tables back and forth between exact states, one step at
 * a time. The fixture changes the tables through the edit operations and notes each changed slot
 * in the history, with its values before and after. Undo and redo then write to those same tables
 * and return the cell of the step, or nothing when no step is left. Edits that share a gesture
 * number other than 0 can merge into one step.
 */
#include "editor/edit_history.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>

namespace torvik {
namespace {

using LevelBits = std::array<std::uint32_t, kLevelValueCount>;

// Compares bits, not floats: -0.0F == 0.0F holds although their bits differ, so a float comparison
// would miss an undo that loses the sign.
LevelBits bitsOf(const LevelTables& tables) {
  return std::bit_cast<LevelBits>(toFileOrder(tables));
}

// Edits made as the editor makes them: the edit operations on the tables, each slot they
// change noted in the history at the cursor's cell.
class EditHistoryTest : public ::testing::Test {
 protected:
  EditHistoryTest() { initTables(tables); }

  // Gesture 0 marks an edit that belongs to no gesture: each such edit is a step of its own, even
  // right after another.
  void placeWall(int column, int row, std::uint64_t gesture = 0) {
    noteChange(kWalls, placeObject(tables.walls, cell(column), cell(row)), column, row, gesture);
  }
  void eraseWall(int column, int row, std::uint64_t gesture = 0) {
    noteChange(kWalls, eraseObject(tables.walls, cell(column), cell(row)), column, row, gesture);
  }

  // The operation has already changed the table when this runs, as it is evaluated for the
  // argument; its result still carries the old values that undo needs.
  void noteChange(const ObjectKind& kind, const std::optional<SlotEdit>& edit, int column, int row,
                  std::uint64_t gesture) {
    // An ASSERT returns from the function it stands in, which is why this one has to return void.
    // It also guards the reads through `edit` below.
    ASSERT_TRUE(edit);
    const SlotChange change{static_cast<std::uint8_t>(kind.order),
                            static_cast<std::uint16_t>(edit->slot), edit->before, edit->after};
    // The cell is given row first, while the helpers here take the column first.
    history.note({&change, 1}, {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)},
                 gesture);
  }

  static float cell(int value) { return static_cast<float>(value); }

  LevelTables tables{};
  EditHistory history;
};

// An empty result, from a history with no step left, is never at a cell.
bool atCell(const std::optional<StepTaken>& taken, int row, int column) {
  return taken && taken->cell.row == row && taken->cell.column == column;
}

TEST_F(EditHistoryTest, UndoGivesEverySlotItsBitsBackAndRedoTheEdit) {
  // Free slots as only a file can leave them: the place writes over -0 and over 0.5, 10.
  tables.walls.columns[0] = -0.0F;
  // Column -0 is below 1, so slot 0 counts as free despite its row 7 and takes the first wall;
  // slot 1 takes the second because of its column 0.5.
  tables.walls.rows[0] = 7.0F;
  tables.walls.columns[1] = 0.5F;
  tables.walls.rows[1] = 10.0F;
  const LevelBits loaded = bitsOf(tables);
  placeWall(5, 6);
  placeWall(7, 8);
  const LevelBits edited = bitsOf(tables);

  EXPECT_TRUE(atCell(history.undo(tables), 8, 7));
  EXPECT_TRUE(atCell(history.undo(tables), 6, 5));
  EXPECT_EQ(bitsOf(tables), loaded);
  EXPECT_FALSE(history.undo(tables)) << "undo goes past the level it started from";
  EXPECT_EQ(bitsOf(tables), loaded);

  EXPECT_TRUE(atCell(history.redo(tables), 6, 5));
  EXPECT_TRUE(atCell(history.redo(tables), 8, 7));
  EXPECT_EQ(bitsOf(tables), edited);
  EXPECT_FALSE(history.redo(tables));
}

TEST_F(EditHistoryTest, AnEraseUndonePutsTheObjectBackInItsOwnSlot) {
  placeWall(5, 5);
  placeWall(6, 6);
  placeWall(7, 7);
  const LevelBits beforeErases = bitsOf(tables);
  eraseWall(5, 5);
  eraseWall(6, 6);  // slot 0, below it, is free: a place would go there, the undo must not
  // The state between the two erases, built by hand: slot 1 holds 6, 6 again while slot 0 is still
  // erased.
  const LevelBits afterFirstErase = [&] {
    LevelTables copy = tables;
    copy.walls.columns[1] = 6.0F;
    copy.walls.rows[1] = 6.0F;
    return bitsOf(copy);
  }();

  const std::optional<StepTaken> taken = history.undo(tables);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(taken->objectGone) << "an erase undone takes nothing off the screen";
  EXPECT_EQ(bitsOf(tables), afterFirstErase);
  history.undo(tables);
  EXPECT_EQ(bitsOf(tables), beforeErases);
  // Both erases are undone by now, so this redoes the first one, at 5, 5.
  const std::optional<StepTaken> redone = history.redo(tables);
  ASSERT_TRUE(redone);
  EXPECT_TRUE(redone->objectGone) << "an erase redone must be wiped from the screen";
}

TEST_F(EditHistoryTest, TheEditsOfOneGestureAreOneStep) {
  placeWall(3, 3);
  const LevelBits beforeDrag = bitsOf(tables);
  // Five walls with one gesture number; the wall at 3, 3 came without a gesture and stays a step
  // apart, which makes two steps in all.
  for (int column = 4; column <= 8; ++column) placeWall(column, 3, 1);
  const LevelBits afterDrag = bitsOf(tables);

  const std::optional<StepTaken> undone = history.undo(tables);
  EXPECT_TRUE(atCell(undone, 3, 4)) << "undo goes to the cell where the step began";
  EXPECT_TRUE(undone->objectGone);
  EXPECT_EQ(bitsOf(tables), beforeDrag);
  EXPECT_TRUE(atCell(history.redo(tables), 3, 8)) << "redo goes to the cell where it ended";
  EXPECT_EQ(bitsOf(tables), afterDrag);
  EXPECT_EQ(history.undoableSteps(), 2U);
}

TEST_F(EditHistoryTest, AGestureStepEndsAtAnythingElse) {
  struct Case {
    const char* between;
    std::uint64_t nextGesture;
    std::size_t steps;  // after two edits of gesture 1, that, and one edit of `nextGesture`
  };
  // The first two edits form one step. A typed edit between adds its own and closes it, so the
  // third edit opens step three. A step undone and redone is closed as well, giving two; a step
  // undone and not redone is replaced, giving one.
  for (const Case& c : {Case{"nothing", 1, 1}, Case{"nothing", 2, 2}, Case{"typed edit", 1, 3},
                        Case{"undo and redo", 1, 2}, Case{"undo", 1, 1}}) {
    initTables(tables);
    history = EditHistory();
    placeWall(4, 4, 1);
    placeWall(5, 4, 1);
    const std::string between = c.between;
    if (between == "typed edit") placeWall(9, 9);
    // "undo and redo" starts with "undo" too, so that case runs this line and the next.
    if (between.starts_with("undo")) history.undo(tables);
    if (between == "undo and redo") history.redo(tables);
    placeWall(6, 4, c.nextGesture);
    EXPECT_EQ(history.undoableSteps(), c.steps) << c.between << ", gesture " << c.nextGesture;
  }
}

TEST_F(EditHistoryTest, ANewEditAfterUndoEndsTheRedo) {
  placeWall(4, 4);
  placeWall(5, 5);
  history.undo(tables);
  // Takes slot 1, which the undo has just freed; redoing the wall at 5, 5 would now overwrite this
  // one.
  placeWall(6, 6);
  EXPECT_EQ(history.redoableSteps(), 0U);
  EXPECT_FALSE(history.redo(tables));
  history.undo(tables);
  history.undo(tables);
  LevelTables fresh{};
  initTables(fresh);
  EXPECT_EQ(bitsOf(tables), bitsOf(fresh));
}

TEST_F(EditHistoryTest, TheOldestStepsGoFirstBeyondTheBounds) {
  struct Case {
    std::size_t mostSteps;
    std::size_t mostChanges;
    int gestureWalls;  // the walls of one gesture, the fourth step
    std::size_t kept;  // the steps left to undo of the four
  };
  // The three single walls make three changes. With a bound of 4, a gesture of two walls makes
  // five, so the oldest step goes and three stay; a gesture of four pushes out all three. A
  // gesture of six is over the bound by itself and is still kept, as the newest step.
  for (const Case& c : {Case{3, 100, 1, 3}, Case{10, 4, 1, 4}, Case{10, 4, 2, 3}, Case{10, 4, 4, 1},
                        Case{10, 4, 6, 1}}) {
    initTables(tables);
    history = EditHistory(c.mostSteps, c.mostChanges);
    for (int step = 0; step < 3; ++step) placeWall(2 + step, 3);
    for (int wall = 0; wall < c.gestureWalls; ++wall) placeWall(10 + wall, 5, 7);
    const LevelBits edited = bitsOf(tables);
    std::size_t undone = 0;
    while (history.undo(tables)) ++undone;
    EXPECT_EQ(undone, c.kept) << c.mostSteps << " steps, " << c.mostChanges << " changes, "
                              << c.gestureWalls << " walls";
    // The dropped steps stay in the tables, since undo can no longer reach them, so redoing the
    // rest has to lead back to the edited state.
    while (history.redo(tables)) {
    }
    EXPECT_EQ(bitsOf(tables), edited) << "redo after the oldest went";
  }
}

}  // namespace
}  // namespace torvik
