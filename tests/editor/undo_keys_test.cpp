// Ctrl+Z and Ctrl+Y in the whole editor on a terminal: a run with steps undone ends as the run
// of the same keys without them ends, on screen and in the level file.
#include <gtest/gtest.h>

#include <vector>

#include "support/scenario.hpp"
#include "support/screen_text.hpp"

namespace torvik {
namespace {

using testing::kDown;
using testing::kEsc;
using testing::kLeft;
using testing::kRight;
using testing::kUp;
using testing::Scenario;

const Text kUndo{"\x1A"};
const Text kRedo{"\x19"};

ConsoleInput key(const Text& text) {
  return {text, std::nullopt};
}
ConsoleInput mouse(MouseAction action, int row, int column) {
  return {{}, MouseEvent{MouseButton::left, action, row, column}};
}

Scenario ranOn(std::vector<ConsoleInput> inputs) {
  Scenario scenario;
  scenario.inputs = {key("n")};
  scenario.inputs.insert(scenario.inputs.end(), inputs.begin(), inputs.end());
  scenario.inputs.push_back(key(kEsc));
  run(scenario);
  return scenario;
}

void expectSameEnd(const Scenario& withUndo, const Scenario& without) {
  ASSERT_EQ(withUndo.exitStatus, 0);
  ASSERT_TRUE(withUndo.levelFileAfter);
  EXPECT_EQ(withUndo.levelFileAfter, without.levelFileAfter);
  // The characters: the colour of a blank cell is the one of the last clear.
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(testing::rowText(withUndo.finalScreen, row),
              testing::rowText(without.finalScreen, row))
        << "row " << row;
  }
}

TEST(UndoKeys, TakeBackTypedStepsAndPutTheCursorOnTheirCell) {
  // "d" on an empty cell and a move are no steps: the first undo takes back the dot.
  const Scenario withUndo =
      ranOn({key(kUp), key(" "), key(kRight), key("s"), key(kRight), key("d"), key(kDown),
             key(kUndo), key(""), key(kUndo), key(kRedo), key(kRedo), key(kUndo)});
  const Scenario without = ranOn({key(kUp), key(" "), key(kRight)});
  expectSameEnd(withUndo, without);
  // The pass of the first undo took the dot off the screen with a clear; the next pass draws
  // the mark on the dot's cell, 11, 21.
  const std::size_t firstUndo = 8;  // polls: question, 7 keys, then the undo
  EXPECT_EQ(testing::rowText(withUndo.screenAtEachPoll[firstUndo + 1], 1), std::string(40, ' '));
  EXPECT_EQ(testing::rowText(withUndo.screenAtEachPoll[firstUndo + 2], 11).substr(19, 2), "#*");
}

TEST(UndoKeys, TakeBackAWholeDragAtOnce) {
  const Scenario withUndo =
      ranOn({mouse(MouseAction::press, 5, 10), mouse(MouseAction::release, 5, 10), key(" "),
             mouse(MouseAction::press, 5, 10), mouse(MouseAction::motion, 5, 11),
             mouse(MouseAction::motion, 5, 14), mouse(MouseAction::release, 5, 14), key(kUndo)});
  std::vector<ConsoleInput> keys(7, key(kUp));
  keys.insert(keys.end(), 10, key(kLeft));
  keys.push_back(key(" "));
  keys.push_back(key(kRight));  // the drag's first cell
  expectSameEnd(withUndo, ranOn(keys));
}

TEST(UndoKeys, EndTheDragTheyComeIn) {
  // Ctrl+Z with the button held: the rest of the drag does nothing.
  const Scenario withUndo =
      ranOn({mouse(MouseAction::press, 5, 10), mouse(MouseAction::release, 5, 10), key(" "),
             mouse(MouseAction::press, 5, 10), mouse(MouseAction::motion, 5, 11),
             mouse(MouseAction::motion, 5, 12), key(kUndo), mouse(MouseAction::motion, 5, 14),
             mouse(MouseAction::release, 5, 14)});
  std::vector<ConsoleInput> keys(7, key(kUp));
  keys.insert(keys.end(), 10, key(kLeft));
  keys.push_back(key(" "));
  keys.push_back(key(kRight));
  expectSameEnd(withUndo, ranOn(keys));
}

TEST(UndoKeys, AreNoCommandsBeforeAnyEditAndAfterTheLastUndo) {
  const Scenario withUndo = ranOn({key(kUndo), key(kRedo), key(kLeft), key("e"), key(kUndo),
                                   key(kUndo), key(kRedo), key(kRedo)});
  expectSameEnd(withUndo, ranOn({key(kLeft), key("e")}));
}

}  // namespace
}  // namespace torvik
