#include "terminal/screen_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace torvik::terminal {
namespace {

constexpr TerminalProfile kUtf8SixteenColours{true, true, ColourMode::sixteen};
constexpr TerminalProfile kAsciiEightColours{true, false, ColourMode::eight};

constexpr const char* kShade = "\xe2\x96\x92";

void put(ScreenGrid& grid, int row, int column, char code, int foreground = 7) {
  grid.at(row, column) =
      Cell{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(foreground), 0, false};
}

// A renderer that has already drawn `grid` once, on a terminal of the given size.
class Renderer {
 public:
  explicit Renderer(TerminalProfile profile, int rows = 30, int columns = 80) : renderer_(profile) {
    renderer_.resize(rows, columns);
    render();
  }
  std::string render() {
    std::string out;
    renderer_.render(grid, out);
    return out;
  }
  ScreenGrid grid;
  ScreenRenderer renderer_;
};

TEST(ScreenRenderer, FirstPictureClearsAndDrawsEveryCell) {
  ScreenRenderer renderer(kUtf8SixteenColours);
  renderer.resize(25, 80);
  ScreenGrid grid;
  std::string out;
  renderer.render(grid, out);
  std::string expected = "\x1b[0m\x1b[2J\x1b[H\x1b[40m" + std::string(40, ' ');
  for (int row = 2; row <= 25; ++row) expected += "\n\r" + std::string(40, ' ');
  EXPECT_EQ(out, expected);
}

TEST(ScreenRenderer, SendsNothingWhenNothingChanged) {
  Renderer renderer(kUtf8SixteenColours);
  EXPECT_EQ(renderer.render(), "");
  put(renderer.grid, 4, 4, ' ', 14);  // a blank in another colour looks the same
  EXPECT_EQ(renderer.render(), "");
}

TEST(ScreenRenderer, SendsOnlyTheChangedCellsWithTheShortestMotion) {
  Renderer renderer(kUtf8SixteenColours);
  put(renderer.grid, 12, 20, 'S', 14);
  put(renderer.grid, 12, 21, '*', 14);
  EXPECT_EQ(renderer.render(), "\x1b[12;20H\x1b[93mS*");

  // The cursor mark moves one cell right: blank behind it, mark ahead.
  put(renderer.grid, 12, 21, ' ', 14);
  put(renderer.grid, 12, 22, '*', 14);
  EXPECT_EQ(renderer.render(), "\b *");

  // And one row down.
  put(renderer.grid, 12, 22, ' ', 14);
  put(renderer.grid, 13, 22, '*', 14);
  EXPECT_EQ(renderer.render(), "\b \n\b*");
}

TEST(ScreenRenderer, BridgesShortGapsAndJumpsLongOnes) {
  Renderer renderer(kUtf8SixteenColours);
  put(renderer.grid, 3, 6, 'y');
  renderer.render();
  put(renderer.grid, 3, 5, 'x');
  put(renderer.grid, 3, 7, 'x');
  put(renderer.grid, 3, 20, 'x');
  EXPECT_EQ(renderer.render(), "\b\bxyx\x1b[20Gx");
}

TEST(ScreenRenderer, SetsColoursOnlyWhereTheyChange) {
  Renderer renderer(kUtf8SixteenColours);
  put(renderer.grid, 5, 10, static_cast<char>(177), 6);
  put(renderer.grid, 5, 11, static_cast<char>(177), 6);
  put(renderer.grid, 5, 12, '.', 10);
  put(renderer.grid, 5, 13, 2, 12);
  EXPECT_EQ(renderer.render(),
            std::string("\x1b[5;10H\x1b[33m") + kShade + kShade + "\x1b[92m.\x1b[91m\xe2\x98\xbb");
}

TEST(ScreenRenderer, BrightensWithBoldOnEightColours) {
  Renderer renderer(kAsciiEightColours);
  put(renderer.grid, 2, 1, '.', 10);
  put(renderer.grid, 2, 2, '+', 6);
  EXPECT_EQ(renderer.render(), "\x1b[2H\x1b[1;32m.\x1b[22;33m+");
}

TEST(ScreenRenderer, WritesColoursInTheTerminalsOwnForm) {
  struct Case {
    ColourMode mode;
    std::string wanted;
  };
  const Case cases[] = {
      {ColourMode::trueColour, "\x1b[38;2;170;85;0m+\x1b[38;2;255;255;85m*"},
      {ColourMode::cube256, "\x1b[38;5;130m+\x1b[38;5;227m*"},
      {ColourMode::none, "+*"},
  };
  for (const Case& c : cases) {
    Renderer renderer({true, true, c.mode});
    put(renderer.grid, 2, 1, '+', 6);
    put(renderer.grid, 2, 2, '*', 14);
    EXPECT_EQ(renderer.render(), "\x1b[2H" + c.wanted) << static_cast<int>(c.mode);
  }
}

// Without colour the first picture sets no pen at all, and bright colours are not made bold.
TEST(ScreenRenderer, SendsNoColourSequenceWithoutColour) {
  ScreenRenderer renderer({true, true, ColourMode::none});
  renderer.resize(25, 40);
  ScreenGrid grid;
  for (int column = 1; column <= 40; ++column) {
    grid.at(3, column) = Cell{177, static_cast<std::uint8_t>(column % 16), 0, false};
  }
  std::string out;
  renderer.render(grid, out);
  EXPECT_EQ(out.find('m'), out.find("\x1b[0m") + 3);
  EXPECT_EQ(out.find('m', 4), std::string::npos);
}

TEST(ScreenRenderer, DrawsTheShadeFromTheLineDrawingSetOutsideUtf8) {
  Renderer renderer(kAsciiEightColours);
  for (int column = 1; column <= 3; ++column) put(renderer.grid, 2, column, '\xb1', 6);
  put(renderer.grid, 2, 4, 2, 12);
  EXPECT_EQ(renderer.render(), "\x1b[2H\x1b(0\x1b[33maaa\x1b(B\x1b[1;31m@");
}

TEST(ScreenRenderer, WritesTheTerminalsLastCellWithoutWrapping) {
  Renderer renderer(kUtf8SixteenColours, 25, 40);
  put(renderer.grid, 25, 40, 'z');
  put(renderer.grid, 1, 1, 'a');
  EXPECT_EQ(renderer.render(), "\x1b[H\x1b[37ma\x1b[25;40H\x1b[?7lz\x1b[?7h");
}

TEST(ScreenRenderer, ClipsToASmallTerminalAndRepaintsWhenItGrows) {
  Renderer renderer(kUtf8SixteenColours);
  renderer.renderer_.resize(20, 30);
  put(renderer.grid, 5, 31, 'x');
  put(renderer.grid, 21, 1, 'y');
  const std::string small = renderer.render();
  EXPECT_EQ(small.find_first_of("xy"), std::string::npos);
  EXPECT_EQ(std::count(small.begin(), small.end(), ' '), 20 * 30);

  renderer.renderer_.resize(30, 80);
  const std::string grown = renderer.render();
  EXPECT_NE(grown.find("\x1b[37mx"), std::string::npos);
  EXPECT_NE(grown.find('y'), std::string::npos);
}

}  // namespace
}  // namespace torvik::terminal
