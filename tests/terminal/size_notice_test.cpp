#include "terminal/size_notice.hpp"

#include <gtest/gtest.h>

namespace torvik::terminal {
namespace {

TEST(SizeNotice, TheLeastSizeIs40By23) {
  EXPECT_TRUE(fitsThePicture(23, 40));
  EXPECT_TRUE(fitsThePicture(25, 80));
  EXPECT_FALSE(fitsThePicture(22, 80));
  EXPECT_FALSE(fitsThePicture(60, 39));
}

// The phrases stay whole where they fit, else their words wrap; each line is centred, and
// the lines as a block. On a terminal too small even for that, words are cut and the last
// lines left out.
TEST(SizeNotice, CentresThePhrasesThatFit) {
  const std::string clear = "\x1b[0m\x1b[2J";
  struct Case {
    int rows;
    int columns;
    std::string wanted;
  };
  const Case cases[] = {
      {15, 30, "\x1b[7;6Htorvik needs 40x23,\x1b[8;4Hthis terminal is 30x15:\x1b[9;11Henlarge it"},
      {20, 80, "\x1b[10;14Htorvik needs 40x23, this terminal is 80x20: enlarge it"},
      {6, 14,
       "\x1b[1;2Htorvik needs\x1b[2;2H40x23, this\x1b[3;2Hterminal is\x1b[4;5H14x6:\x1b[5;3H"
       "enlarge it"},
      {2, 5, "\x1b[1;1Htorvi\x1b[2;1Hneeds"},
      {0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sizeNotice(c.rows, c.columns), clear + c.wanted) << c.rows << "x" << c.columns;
  }
}

}  // namespace
}  // namespace torvik::terminal
