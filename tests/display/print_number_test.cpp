// Numbers on the screen: the number text and its space as one item, then a new line.
#include <gtest/gtest.h>

#include <string>

#include "display/playfield_drawing.hpp"
#include "support/fakes.hpp"
#include "support/screen_text.hpp"

namespace torvik {
namespace {

class PrintNumberOnScreen : public ::testing::Test {
 protected:
  PrintNumberOnScreen() { console.setWidth40(); }
  testing::ScriptedDevice device;
  Console console{{device}};
};

// One number printed in row 5 from `column`. The item has a place for the sign, blank unless the
// number is negative, then the digits and a space: 0 takes three cells and 12345 takes seven.
struct PrintCase {
  const char* name;
  int column;
  float value;
  const char* item;  // the number text and its space
  int firstRow;      // where the item lands
  int firstColumn;
  int endRow;
};

class PrintNumberAt : public PrintNumberOnScreen,
                      public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintNumberAt, OneItemThenNewLine) {
  const PrintCase& c = GetParam();
  console.locate(5, c.column);
  printNumber(console, c.value);
  const std::string item = c.item;
  // Columns count from 1 and the text from 0, so column 38 is index 37.
  EXPECT_EQ(testing::rowText(console.grid(), c.firstRow)
                .substr(static_cast<std::size_t>(c.firstColumn - 1), item.size()),
            item);
  EXPECT_EQ(console.outputRow(), c.endRow);
  EXPECT_EQ(console.outputColumn(), 1);
}

// An item must fit whole. From column 38 three cells end exactly in column 40, and the new line
// leads to row 6, not 7. From column 39 they would need column 41, so the item moves to row 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintNumberAt,
    ::testing::Values(PrintCase{"RoomThreeAtColumn38", 38, 0.0f, " 0 ", 5, 38, 6},
                      PrintCase{"RoomTwoAtColumn39", 39, 0.0f, " 0 ", 6, 1, 7},
                      PrintCase{"NegativeAtColumn1", 1, -1.0f, "-1 ", 5, 1, 6},
                      PrintCase{"SevenWideAtColumn36", 36, 12345.0f, " 12345 ", 6, 1, 7}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(PrintNumberOnScreen, ItemThatDoesNotFitLeavesTheRowAlone) {
  console.locate(5, 39);
  console.printText("xx", LineEnd::stay);
  // Goes back to column 39, since printing "xx" moved the output position.
  console.locate(5, 39);
  printNumber(console, 0.0f);
  EXPECT_EQ(testing::rowText(console.grid(), 5).substr(38), "xx");
  EXPECT_EQ(testing::rowText(console.grid(), 6).substr(0, 4), " 0  ");
}
}  // namespace
}  // namespace torvik
