/*
 * Checks how mouse events turn into the keys that would do the same work from the keyboard. The
 * Gestures helper passes typed keys and events to MouseGestures in order, collects the keys that
 * come back after an event, and moves its own cursor along with them, since the next event is
 * judged from where they lead. The last test runs the whole editor twice, once with mouse events
 * and once with the equal keys, and compares the level file and the screen.
 */
#include "editor/mouse_gestures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/scenario.hpp"

namespace torvik {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::kDown;
using testing::kLeft;
using testing::kRight;
using testing::kUp;

constexpr auto kLeftButton = MouseButton::left;
constexpr auto kRightButton = MouseButton::right;

MouseEvent press(MouseButton button, int row, int column) {
  return {button, MouseAction::press, row, column};
}
MouseEvent motion(MouseButton button, int row, int column) {
  return {button, MouseAction::motion, row, column};
}
MouseEvent release(MouseButton button, int row, int column) {
  return {button, MouseAction::release, row, column};
}

// Typed keys and mouse events, in order, as the editor hands them over: each event with the
// cursor where the keys before it leave it. Returns the keys the gestures give.
class Gestures {
 public:
  explicit Gestures(int row = 12, int column = 20) {
    cursor_.row = static_cast<float>(row);
    cursor_.column = static_cast<float>(column);
  }

  // Typed keys move the cursor but are not collected, so keys() holds only what the mouse gave.
  Gestures& typed(const Text& key) {
    gestures_.noteTyped(key);
    follow(key);
    return *this;
  }

  // Drains the pending keys before returning, so that the next take() gets the cursor as it stands
  // after them.
  Gestures& mouse(const MouseEvent& event) {
    gestures_.take(event, cursor_);
    while (std::optional<Text> key = gestures_.nextKey()) {
      keys_.push_back(*key);
      follow(*key);
    }
    return *this;
  }

  const std::vector<Text>& keys() const { return keys_; }

 private:
  // Command keys leave the cursor where it is. Nothing stops it at the playfield's edge, so a
  // wrong move shows up in the keys that follow.
  void follow(const Text& key) {
    if (key == kRight) cursor_.column += 1.0F;
    if (key == kLeft) cursor_.column -= 1.0F;
    if (key == kDown) cursor_.row += 1.0F;
    if (key == kUp) cursor_.row -= 1.0F;
  }

  MouseGestures gestures_;
  Cursor cursor_;
  std::vector<Text> keys_;
};

std::vector<Text> join(std::initializer_list<std::vector<Text>> parts) {
  std::vector<Text> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

std::vector<Text> times(int count, const Text& key) {
  return std::vector<Text>(static_cast<std::size_t>(count), key);
}

// From row 12, column 20 to row 5, column 10 takes 7 up, then 10 left. The second case crosses the
// playfield from corner to corner, rows 3 to 22 and columns 2 to 39.
TEST(MouseClick, MovesRowsFirstThenColumns) {
  EXPECT_THAT(Gestures().mouse(press(kLeftButton, 5, 10)).keys(),
              ElementsAreArray(join({times(7, kUp), times(10, kLeft)})));
  EXPECT_THAT(Gestures(3, 2).mouse(press(kLeftButton, 22, 39)).keys(),
              ElementsAreArray(join({times(19, kDown), times(37, kRight)})));
  EXPECT_THAT(Gestures().mouse(press(kLeftButton, 12, 20)).keys(), IsEmpty());
}

TEST(MouseClick, OutsideThePlayfieldOrWithOtherButtonsDoesNothing) {
  for (const MouseEvent& event :
       {press(kLeftButton, 1, 5), press(kLeftButton, 2, 10), press(kLeftButton, 23, 10),
        press(kLeftButton, 10, 1), press(kLeftButton, 10, 40), press(kLeftButton, 25, 41),
        press(kRightButton, 2, 2), press(kLeftButton, 30, 100), press(MouseButton::middle, 5, 5),
        press(MouseButton::wheel, 5, 5), press(MouseButton::other, 5, 5), motion(kLeftButton, 5, 5),
        release(kLeftButton, 5, 5)}) {
    SCOPED_TRACE(::testing::Message() << "row " << event.row << ", column " << event.column);
    // The typed space gives the gestures a command to apply, so an empty result cannot come from
    // the lack of one.
    EXPECT_THAT(Gestures().typed(" ").mouse(event).keys(), IsEmpty());
  }
}

TEST(MouseDrag, BeforeAnyCommandKeyOnlyMoves) {
  Gestures gestures;
  // Neither "x" nor an arrow counts as a command, so the drag below has nothing to apply and gives
  // bare moves.
  gestures.typed("x").typed(kRight).mouse(press(kLeftButton, 12, 21));
  gestures.mouse(motion(kLeftButton, 12, 23)).mouse(motion(kLeftButton, 10, 23));
  EXPECT_THAT(gestures.keys(), ElementsAreArray({kRight, kRight, kUp, kUp}));
}

TEST(MouseDrag, AppliesTheLastCommandAtCellsEnteredNotAtThePress) {
  for (const char* command : {" ", "s", "e", "d"}) {
    Gestures gestures;
    // The second command replaces the first "s", but the arrow and "q" after it do not replace it.
    // The arrow leaves the cursor at column 19, so the press there needs no move.
    gestures.typed("s").typed(command).typed(kLeft).typed("q");
    gestures.mouse(press(kLeftButton, 12, 19)).mouse(motion(kLeftButton, 12, 19));
    gestures.mouse(motion(kLeftButton, 12, 20)).mouse(motion(kLeftButton, 13, 20));
    gestures.mouse(release(kLeftButton, 13, 20)).mouse(motion(kLeftButton, 13, 22));
    EXPECT_THAT(gestures.keys(), ElementsAreArray({kRight, Text(command), kDown, Text(command)}));
  }
}

TEST(MouseDrag, FillsTheCellsBetweenTwoReportsAlongALine) {
  Gestures gestures(5, 5);
  gestures.typed(" ").mouse(press(kLeftButton, 5, 5)).mouse(motion(kLeftButton, 7, 11));
  // Two rows down over six columns: row 6 from column 7, row 7 from column 10.
  const Text wall = " ";
  // After k of the 6 columns the row is 5 plus k/3, rounded: k = 2 gives 0.67 and so row 6, k = 5
  // gives 1.67 and so row 7. On a diagonal step the row key comes first, and the wall follows only
  // once both moves are made.
  EXPECT_THAT(gestures.keys(), ElementsAreArray({kRight, wall, kDown, kRight, wall, kRight, wall,
                                                 kRight, wall, kDown, kRight, wall, kRight, wall}));
}

TEST(MouseDrag, GoesOnWhereItComesBackIntoThePlayfield) {
  Gestures gestures(3, 5);
  // Row 2 is outside, so this motion gives no keys, but the drag stays alive and its position is
  // still followed.
  gestures.typed("s").mouse(press(kLeftButton, 3, 5)).mouse(motion(kLeftButton, 2, 6));
  // The cursor stayed at column 5 meanwhile. Coming back at column 9 gives four moves and one "s",
  // with nothing drawn in the columns passed outside.
  gestures.mouse(motion(kLeftButton, 1, 9)).mouse(motion(kLeftButton, 3, 9));
  // Back on the cell it left from: entered again.
  gestures.mouse(motion(kLeftButton, 2, 9)).mouse(motion(kLeftButton, 3, 9));
  EXPECT_THAT(gestures.keys(),
              ElementsAreArray({kRight, kRight, kRight, kRight, Text("s"), Text("s")}));
}

TEST(MouseDrag, APressOutsideThePlayfieldDrawsNothing) {
  Gestures gestures;
  // A drag has to begin inside the playfield; moving in later with the button held does not start
  // one.
  gestures.typed(" ").mouse(press(kLeftButton, 2, 5)).mouse(motion(kLeftButton, 5, 5));
  gestures.mouse(press(kRightButton, 23, 5)).mouse(motion(kRightButton, 22, 5));
  EXPECT_THAT(gestures.keys(), IsEmpty());
}

TEST(MouseDrag, OnlyTheHeldButtonsReleaseEndsIt) {
  Gestures gestures;
  gestures.typed("e").mouse(press(kLeftButton, 12, 20));
  // The left button stays the held one through another button's press, release and motion, so only
  // the last motion draws.
  gestures.mouse(press(MouseButton::wheel, 12, 20)).mouse(release(MouseButton::middle, 12, 20));
  gestures.mouse(motion(kRightButton, 12, 25)).mouse(motion(kLeftButton, 12, 21));
  EXPECT_THAT(gestures.keys(), ElementsAreArray({kRight, Text("e")}));
}

TEST(MouseRightButton, ErasesAtThePressedCellAndEachCellEntered) {
  Gestures gestures;
  // The right button gives "d" whatever command was typed last, and it acts at the press too, not
  // just on entering a cell.
  gestures.typed(" ").mouse(press(kRightButton, 11, 20)).mouse(motion(kRightButton, 11, 22));
  gestures.mouse(release(kRightButton, 11, 22)).mouse(motion(kRightButton, 11, 25));
  gestures.mouse(press(kRightButton, 11, 22));  // where the cursor is: only the erase
  EXPECT_THAT(gestures.keys(),
              ElementsAreArray({kUp, Text("d"), kRight, Text("d"), kRight, Text("d"), Text("d")}));
}

// The whole editor: the mouse's edit leaves the screen and the level file that its keys leave.
TEST(MouseInTheEditor, EndsAsTheSameKeysEnd) {
  const auto input = [](const MouseEvent& event) { return ConsoleInput{{}, event}; };
  testing::Scenario byMouse;
  byMouse.keys = testing::typed("\x1b");
  // The click walks 7 up and 10 left, the typed space sets the command, the drag places three more
  // walls, and the right press goes one cell back to erase. The keys of the second run spell out
  // the same steps.
  byMouse.inputs = {{"n", std::nullopt},
                    input(press(kLeftButton, 5, 10)),
                    input(release(kLeftButton, 5, 10)),
                    {" ", std::nullopt},
                    input(press(kLeftButton, 5, 10)),
                    input(motion(kLeftButton, 5, 11)),
                    input(motion(kLeftButton, 5, 13)),
                    input(release(kLeftButton, 5, 13)),
                    input(press(kRightButton, 5, 12)),
                    {"s", std::nullopt}};
  run(byMouse);

  testing::Scenario byKeys;
  byKeys.keys = join({{"n"},
                      times(7, kUp),
                      times(10, kLeft),
                      {" ", kRight, " ", kRight, " ", kRight, " ", kLeft, "d", "s", "\x1b"}});
  run(byKeys);

  ASSERT_EQ(byMouse.exitStatus, 0);
  // Without this, two runs that both wrote no level file would compare as equal.
  ASSERT_TRUE(byMouse.levelFileAfter);
  EXPECT_EQ(byMouse.levelFileAfter, byKeys.levelFileAfter);
  EXPECT_EQ(byMouse.finalScreen, byKeys.finalScreen);
}

}  // namespace
}  // namespace torvik
