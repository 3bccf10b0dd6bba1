/*
 * Pins the colour numbers that go into a terminal's SGR sequence for each colour mode, as
 * foreground and as background. The tests append parameters to a string and compare it whole, then
 * check the two mappings from PC colour numbers: to the 256-colour cube by way of RGB, and to the
 * terminal's own order.
 */
#include "terminal/colour_codes.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace torvik::terminal {
namespace {

std::string parameters(ColourMode mode, ColourLayer layer, int pcColour) {
  std::string out;
  appendColourParameters(out, mode, layer, pcColour);
  return out;
}

TEST(ColourCodes, EachModeWritesTheColoursOfThePicture) {
  using enum ColourMode;
  constexpr ColourLayer fg = ColourLayer::foreground;
  struct Case {
    ColourMode mode;
    int pcColour;
    const char* wanted;
  };
  // Brown, PC colour 6, is 170;85;0; its nearest cube levels are 3, 1 and 0, so the entry is 16 +
  // 3*36 + 1*6 + 0 = 130. With eight colours 14 loses its brightness and becomes 33.
  const Case cases[] = {
      {trueColour, 6, "38;2;170;85;0"},
      {trueColour, 7, "38;2;170;170;170"},
      {trueColour, 10, "38;2;85;255;85"},
      {trueColour, 12, "38;2;255;85;85"},
      {trueColour, 14, "38;2;255;255;85"},
      {cube256, 6, "38;5;130"},
      {cube256, 7, "38;5;145"},
      {cube256, 10, "38;5;83"},
      {cube256, 12, "38;5;203"},
      {cube256, 14, "38;5;227"},
      {sixteen, 6, "33"},
      {sixteen, 7, "37"},
      {sixteen, 10, "92"},
      {sixteen, 12, "91"},
      {sixteen, 14, "93"},
      {eight, 14, "33"},
      {none, 6, ""},
      {none, kDefaultColour, ""},
      {cube256, kDefaultColour, "39"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parameters(c.mode, fg, c.pcColour), c.wanted)
        << static_cast<int>(c.mode) << " colour " << c.pcColour;
  }
}

TEST(ColourCodes, BackgroundsAndSeparators) {
  constexpr ColourLayer bg = ColourLayer::background;
  EXPECT_EQ(parameters(ColourMode::sixteen, bg, 0), "40");
  EXPECT_EQ(parameters(ColourMode::cube256, bg, 0), "48;5;16");
  EXPECT_EQ(parameters(ColourMode::trueColour, bg, 0), "48;2;0;0;0");
  EXPECT_EQ(parameters(ColourMode::eight, bg, kDefaultColour), "49");
  // A string that already holds a parameter gets a semicolon first, unlike the empty one in
  // parameters().
  std::string joined = "0";
  appendColourParameters(joined, ColourMode::cube256, ColourLayer::foreground, 6);
  EXPECT_EQ(joined, "0;38;5;130");
}

// The 256-colour picture keeps the 16 apart.
TEST(ColourCodes, TheSixteenGoToDistinctCubeEntries) {
  std::set<int> entries;
  for (int pc = 0; pc < 16; ++pc) entries.insert(nearestCubeEntry(pcColourRgb(pc)));
  EXPECT_EQ(entries.size(), 16U);
  EXPECT_EQ(*entries.begin(), 16);
  EXPECT_EQ(*entries.rbegin(), 231);
}

TEST(TerminalColours, SwapTheBlueAndRedBits) {
  // PC numbers hold blue in bit 0 and red in bit 2, terminals the reverse: 3 (011) becomes 6
  // (110). The bright bit is dropped, so 14 gives 3 just as 6 does.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(terminalColour(pc), expected[pc]) << pc;
}

}  // namespace
}  // namespace torvik::terminal
