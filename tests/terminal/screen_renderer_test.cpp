/*
 * Checks the bytes a screen renderer sends to turn what the terminal shows into the grid it is
 * given. The renderer remembers its last picture, so tests paint once, change the grid and look at
 * what the next paint adds; resize() has to come before the first paint. Small changes are
 * compared with exact strings. Longer runs feed the bytes to a terminal model and compare its
 * cells with the grid, over many profiles and sizes. The last suite measures the length of a full
 * paint against the shortest one that a search finds.
 */
#include "terminal/screen_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/kept_floors.hpp"
#include "support/paint_floor.hpp"
#include "support/rendered_looks.hpp"
#include "support/terminal_model.hpp"
#include "terminal/colour_codes.hpp"
#include "terminal/cp437_glyphs.hpp"

namespace torvik::terminal {
namespace {

constexpr TerminalProfile kUtf8SixteenColours{true, true, ColourMode::sixteen};
constexpr TerminalProfile kAsciiEightColours{true, false, ColourMode::eight};

// Only what a VT100 has: no CHA, VPA, CNL, CPL, ECH, REP, nor erasing in colour.
constexpr TerminalProfile kVt100{
    true, false, ColourMode::eight, false, Repetition::none, false, false, false, true, true};
// Neither UTF-8 nor the DEC set known: ASCII stand-ins.
constexpr TerminalProfile kAsciiOnly{
    true, false, ColourMode::sixteen, true, Repetition::none, true, true, true, false};

// The UTF-8 form of U+2592, which is code 177 (0xb1) in the grid.
constexpr const char* kShade = "\xe2\x96\x92";

// Sets a cell on black without blinking. The code arrives as a char, which may be signed, so
// '\xb1' is cast to get 177 back.
void put(ScreenGrid& grid, int row, int column, char code, int foreground = 7) {
  grid.at(row, column) =
      Cell{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(foreground), 0, false};
}

// A renderer that has already drawn `grid` once, on a terminal of the given size.
class Renderer {
 public:
  // The size goes in first and the first picture's bytes are thrown away, so later calls of
  // render() return just the differences. The default 30 by 80 is larger than the 25 by 40
  // picture, which keeps these tests away from the terminal's last row and column.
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
  // Home, pen reset and erase come first, then black is set once for all 25 rows of 40 blanks.
  // Between rows \n\r takes two bytes, fewer than a cursor address.
  std::string expected = "\x1b[H\x1b[m\x1b[J\x1b[40m" + std::string(40, ' ');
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
  // Only the foreground is sent: the black background is still set from the first paint. PC colour
  // 14 is bright yellow, 93.
  EXPECT_EQ(renderer.render(), "\x1b[12;20H\x1b[93mS*");

  // The cursor mark moves one cell right: blank behind it, mark ahead.
  put(renderer.grid, 12, 21, ' ', 14);
  put(renderer.grid, 12, 22, '*', 14);
  // After S* the cursor stands in column 22. One backspace brings it to 21, the blank covers the
  // old mark there, and the new mark lands in 22 with no further motion.
  EXPECT_EQ(renderer.render(), "\b *");

  // And one row down.
  put(renderer.grid, 12, 22, ' ', 14);
  put(renderer.grid, 13, 22, '*', 14);
  // From column 23 back to 22, where the blank moves the cursor to 23 again; the line feed keeps
  // that column, so one more backspace reaches 22 in row 13.
  EXPECT_EQ(renderer.render(), "\b \n\b*");
}

TEST(ScreenRenderer, BridgesShortGapsAndJumpsLongOnes) {
  Renderer renderer(kUtf8SixteenColours);
  put(renderer.grid, 3, 6, 'y');
  renderer.render();
  put(renderer.grid, 3, 5, 'x');
  put(renderer.grid, 3, 7, 'x');
  put(renderer.grid, 3, 20, 'x');
  // The cursor stands in column 7 after the y. Writing the unchanged y again costs one byte, less
  // than any sequence that skips it, but the gap from column 8 to 20 costs 12 cells against the
  // five bytes of ESC [20G.
  EXPECT_EQ(renderer.render(), "\b\bxyx\x1b[20Gx");
}

TEST(ScreenRenderer, SetsColoursOnlyWhereTheyChange) {
  Renderer renderer(kUtf8SixteenColours);
  put(renderer.grid, 5, 10, static_cast<char>(177), 6);
  put(renderer.grid, 5, 11, static_cast<char>(177), 6);
  put(renderer.grid, 5, 12, '.', 10);
  put(renderer.grid, 5, 13, 2, 12);
  // The two shades share one colour sequence; the full stop and the face each need their own.
  EXPECT_EQ(renderer.render(),
            std::string("\x1b[5;10H\x1b[33m") + kShade + kShade + "\x1b[92m.\x1b[91m\xe2\x98\xbb");
}

TEST(ScreenRenderer, BrightensWithBoldOnEightColours) {
  Renderer renderer(kAsciiEightColours);
  put(renderer.grid, 2, 1, '.', 10);
  put(renderer.grid, 2, 2, '+', 6);
  // Bright green is bold plus 32. Before the brown + the 22 has to switch bold off, or it would
  // show bright as well. The address ESC [2H leaves out the column, which is then 1.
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
    // Walks through all 16 foregrounds on a glyph that shows them, so any colour or bold sequence
    // would have a reason to appear.
    grid.at(3, column) = Cell{177, static_cast<std::uint8_t>(column % 16), 0, false};
  }
  std::string out;
  renderer.render(grid, out);
  // The first m must be the one that ends the pen reset, and no m may follow from index 4 on. The
  // shade's bytes contain no m, so a second one could only come from another pen sequence.
  EXPECT_EQ(out.find('m'), out.find("\x1b[m") + 2);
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
  // Here the picture's last cell is also the terminal's. A glyph there could wrap and scroll the
  // screen, so autowrap is turned off for it and on again at once.
  EXPECT_EQ(renderer.render(), "\x1b[H\x1b[37ma\x1b[25;40H\x1b[?7lz\x1b[?7h");
}

TEST(ScreenRenderer, ClipsToASmallTerminalAndRepaintsWhenItGrows) {
  Renderer renderer(kUtf8SixteenColours);
  renderer.renderer_.resize(20, 30);
  put(renderer.grid, 5, 31, 'x');
  put(renderer.grid, 21, 1, 'y');
  const std::string small = renderer.render();
  EXPECT_EQ(small.find_first_of("xy"), std::string::npos);
  // All 600 cells of the small terminal are written as blanks after the resize; the x in column 31
  // and the y in row 21 lie just outside it.
  EXPECT_EQ(std::count(small.begin(), small.end(), ' '), 20 * 30);

  renderer.renderer_.resize(30, 80);
  const std::string grown = renderer.render();
  // The cells clipped before were not drawn, so the larger size has to bring them out although the
  // grid has not changed since.
  EXPECT_NE(grown.find("\x1b[37mx"), std::string::npos);
  EXPECT_NE(grown.find('y'), std::string::npos);
}

TEST(ScreenRenderer, ErasesBlanksWhereThatIsShorter) {
  constexpr TerminalProfile kErases{true, true, ColourMode::sixteen, true, Repetition::none};
  Renderer renderer(kErases);
  for (int column = 3; column <= 30; ++column) put(renderer.grid, 4, column, 'x');
  put(renderer.grid, 4, 40, 'y');
  renderer.render();
  for (int column = 3; column <= 30; ++column) put(renderer.grid, 4, column, ' ');
  // Columns 3 to 30 are 28 cells, which ESC [28X blanks in five bytes.
  EXPECT_EQ(renderer.render(), "\x1b[3G\x1b[28X");
  for (int column = 3; column <= 5; ++column) put(renderer.grid, 4, column, 'x');
  put(renderer.grid, 4, 40, ' ');
  // ECH leaves the cursor where it was, in column 3, so xxx needs no motion. For the single cell
  // in column 40 a plain space is shorter than an erase.
  EXPECT_EQ(renderer.render(), "xxx\x1b[40G ");
}

TEST(ScreenRenderer, RepeatsAGlyphWhereTheTerminalCan) {
  for (const Repetition repeats : {Repetition::singleByte, Repetition::any}) {
    Renderer renderer({true, true, ColourMode::sixteen, true, repeats});
    for (int column = 1; column <= 12; ++column) {
      put(renderer.grid, 2, column, '=');
      put(renderer.grid, 3, column, '\xb1');
    }
    // REP prints the last glyph again, so twelve are one glyph and a repeat of 11. A terminal that
    // repeats single bytes only gets the three-byte shade written out twelve times, 36 bytes
    // against 8.
    const std::string shades = repeats == Repetition::any ? std::string(kShade) + "\x1b[11b" : [] {
      std::string row;
      for (int i = 0; i < 12; ++i) row += kShade;
      return row;
    }();
    EXPECT_EQ(renderer.render(), "\x1b[2H\x1b[37;40m=\x1b[11b\n\r" + shades);
  }
}

// On a terminal no larger than the picture, the clear paints the picture's background and
// a run of blanks to the end of a line goes as EL.
TEST(ScreenRenderer, ErasesInPictureColoursWhereItFills) {
  constexpr TerminalProfile kErases{true, true, ColourMode::sixteen, true, Repetition::none};
  ScreenRenderer renderer(kErases);
  renderer.resize(25, 40);
  ScreenGrid grid;
  put(grid, 1, 1, 'a');
  for (int column = 1; column <= 40; ++column) put(grid, 2, column, 'b');
  std::string out;
  renderer.render(grid, out);
  // The a is written before ESC [J, which clears from the cursor to the end of the screen in the
  // black just set. Row 1 then needs nothing more, and row 2 just its glyphs. The empty first
  // parameter of the pen counts as 0 and resets it.
  EXPECT_EQ(out, "\x1b[H\x1b[;37;40ma\x1b[J\n\rbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb")
      << "the first row's glyph before the erase";
  // Columns 9 to 40 reach the end of the line, so three bytes of EL replace 32 blanks.
  for (int column = 9; column <= 40; ++column) put(grid, 2, column, ' ');
  out.clear();
  renderer.render(grid, out);
  EXPECT_EQ(out, "\x1b[2;9H\x1b[K");
}

// On a larger terminal that costs putting the rest back in the terminal's own colours, which
// pays when the picture is mostly blank.
TEST(ScreenRenderer, ClearsInPictureColoursAndPutsTheRestBack) {
  constexpr TerminalProfile kErases{true, true, ColourMode::sixteen, true, Repetition::none};
  ScreenRenderer renderer(kErases);
  // One row and one column more than the picture.
  renderer.resize(26, 41);
  ScreenGrid grid;
  put(grid, 1, 1, 'a');
  std::string out;
  renderer.render(grid, out);
  // The erase makes the whole screen black, so the pen is reset and the cursor goes to column 41.
  // There ESC [K and a line feed clear the extra column in rows 1 to 24, and the closing ESC [J
  // clears the end of row 25 and all of row 26.
  std::string expected = "\x1b[H\x1b[;37;40ma\x1b[J\x1b[m\x1b[41G";
  for (int row = 1; row < 25; ++row) expected += "\x1b[K\n";
  EXPECT_EQ(out, expected + "\x1b[J");
}

using testing::TerminalModel;
using testing::traitsOf;

// Every cell of the picture that fits looks as it should; the rest of the terminal is blank
// in its own colours.
void expectShows(const TerminalModel& model, const ScreenGrid& grid, const TerminalProfile& profile,
                 const std::string& what) {
  // Reports without ending the test, so one run shows the failures of all steps; the text tells
  // which step and profile it was.
  if (const auto mismatch = testing::firstMismatch(model, grid, profile)) {
    ADD_FAILURE() << what << ": " << *mismatch;
  }
}

ScreenGrid questionPicture() {
  ScreenGrid grid;
  const std::string question = "laad bestand? J/N";
  for (std::size_t i = 0; i < question.size(); ++i) {
    put(grid, 1, static_cast<int>(i) + 1, question[i]);
  }
  return grid;
}

// The editor's picture: status line, frame, the objects of a full level if asked, the start
// marker and the cursor mark.
ScreenGrid levelPicture(bool full, int cursorRow, int cursorColumn) {
  // Rows 2 and 23 are the frame's top and bottom, columns 1 and 40 its sides, which leaves 38
  // columns by 20 rows inside.
  ScreenGrid grid;
  const std::string status = "Score: 0      Level: 0       Lives: 0";
  for (std::size_t i = 0; i < status.size(); ++i) put(grid, 1, static_cast<int>(i) + 1, status[i]);
  for (int column = 1; column <= 40; ++column) {
    put(grid, 2, column, '\xb1', 6);
    put(grid, 23, column, '\xb1', 6);
  }
  for (int row = 3; row <= 22; ++row) {
    put(grid, row, 1, '\xb1', 6);
    put(grid, row, 40, '\xb1', 6);
  }
  if (full) {
    // Fills inside rows of 38 from left to right: 301 shades take rows 3 to 10 and end in column
    // 36, the 201 dots take rows 12 to 17, and the 26 faces part of row 21, so the groups don't
    // overlap.
    for (int i = 0; i < 301; ++i) put(grid, 3 + i / 38, 2 + i % 38, '\xb1', 6);
    for (int i = 0; i < 201; ++i) put(grid, 12 + i / 38, 2 + i % 38, '.', 10);
    for (int i = 0; i < 26; ++i) put(grid, 21, 2 + i, 2, 12);
  }
  // The cursor mark goes first: where both fall on row 12, column 20, the S replaces it.
  put(grid, cursorRow, cursorColumn, '*', 14);
  put(grid, 12, 20, 'S', 14);
  return grid;
}

// Other backgrounds, blinking glyphs and blanks of every code, which the editor itself never
// shows.
ScreenGrid colouredPicture() {
  ScreenGrid grid = levelPicture(true, 5, 5);
  for (int column = 5; column <= 30; ++column) grid.at(24, column).background = 1;
  // Codes 0 and 255 alternate and both show as blanks, so in this row only the change of
  // background after column 20 is visible.
  for (int column = 1; column <= 40; ++column) {
    grid.at(25, column) = {static_cast<std::uint8_t>(column % 2 == 0 ? 0 : 255), 3,
                           static_cast<std::uint8_t>(column > 20 ? 4 : 0), false};
  }
  for (int column = 10; column <= 14; ++column) grid.at(3, column) = {'#', 13, 2, true};
  return grid;
}

// With resized set, the renderer and the model are both given their size again before the paint,
// which makes the model forget its cells.
struct Step {
  std::string what;
  ScreenGrid grid;
  bool resized = false;
};

std::vector<Step> paintSteps() {
  // The steps are painted in this order on one terminal, so each tests the difference from the
  // step before: a single moved mark, many new glyphs, a whole level removed.
  ScreenGrid placed = levelPicture(false, 12, 22);
  put(placed, 12, 21, '\xb1', 6);
  ScreenGrid rightEdge = levelPicture(false, 22, 39);
  // Replaces a frame cell and its neighbour and writes the last row up to column 40, the places
  // where a terminal of just 40 columns has its cursor in the last column.
  put(rightEdge, 5, 40, 'x');
  put(rightEdge, 6, 39, 'y');
  for (int column = 35; column <= 40; ++column) put(rightEdge, 25, column, '=');
  return {
      {"the question", questionPicture()},
      {"the empty level", levelPicture(false, 12, 20)},
      {"a cursor move", levelPicture(false, 12, 21)},
      {"a wall placed", placed},
      {"the full level", levelPicture(true, 12, 20)},
      {"other colours", colouredPicture()},
      {"the full level after a resize", levelPicture(true, 12, 20), true},
      {"the empty level again", levelPicture(false, 22, 39)},
      {"edits at the right edge", rightEdge},
      {"nothing", ScreenGrid{}},
  };
}

// The bytes for each picture, decoded by a terminal that can do no more than the profile
// says, show that picture cell for cell.
TEST(ScreenRenderer, EveryPaintShowsThePictureOnTheTerminal) {
  using enum Repetition;
  using ColourMode::cube256, ColourMode::eight, ColourMode::sixteen, ColourMode::trueColour;
  const TerminalProfile profiles[] = {
      {true, true, sixteen, false, Repetition::none},
      {true, true, sixteen, true, Repetition::none},
      {true, true, cube256, true, singleByte},
      {true, true, trueColour, true, any},
      {true, true, ColourMode::none, true, any},
      {true, false, eight, false, Repetition::none},
      {true, false, eight, true, Repetition::none},
      {true, false, eight, true, singleByte},
      {true, false, sixteen, true, any},
      {true, true, sixteen, false, any},
      kVt100,
      kAsciiOnly,
      {.colours = eight, .erasesInBackground = false, .backgroundDeferred = true},
  };
  struct Size {
    int rows;
    int columns;
  };
  for (const TerminalProfile& listed : profiles) {
    for (const bool wraps : {false, true}) {
      TerminalProfile profile = listed;
      // Overrides what the listed profile says, so each vocabulary is run both with the wrap after
      // the last column known and without.
      profile.wrapsAfterLastColumn = wraps;
      // Larger than the picture, equal to it, smaller both ways, larger by one row and column,
      // larger in one direction only, and the full width with the last rows cut off.
      for (const Size size : {Size{30, 80}, Size{25, 40}, Size{20, 30}, Size{26, 41}, Size{25, 80},
                              Size{28, 40}, Size{23, 40}, Size{24, 40}}) {
        ScreenRenderer renderer(profile);
        renderer.resize(size.rows, size.columns);
        // The model gets its abilities from the same profile, so a sequence the terminal lacks
        // throws here and doesn't pass unnoticed.
        TerminalModel model(size.rows, size.columns, traitsOf(profile));
        for (const Step& step : paintSteps()) {
          const std::string what = step.what + " (utf8 " + std::to_string(profile.utf8) +
                                   ", erases " + std::to_string(profile.erasesInBackground) +
                                   ", repeats " +
                                   std::to_string(static_cast<int>(profile.repeats)) + ", wraps " +
                                   std::to_string(wraps) + ", " + std::to_string(size.rows) + "x" +
                                   std::to_string(size.columns) + ")";
          if (step.resized) {
            // The size stays the same, but the model now knows no cell, so the picture matches
            // only if the renderer sends all of it again.
            renderer.resize(size.rows, size.columns);
            model.resize(size.rows, size.columns);
          }
          std::string out;
          renderer.render(step.grid, out);
          try {
            model.feed(out);
          } catch (const testing::ModelError& error) {
            ADD_FAILURE() << what << ": " << error.what();
            // The model stopped in the middle of the bytes, so its screen no longer follows the
            // renderer's and later steps would only report the consequences.
            break;
          }
          expectShows(model, step.grid, profile, what);
          // A paint has to end in the ASCII set, or the next text would come out as line drawing.
          EXPECT_FALSE(model.lineDrawingSet()) << what;
        }
      }
    }
  }
}

// Until it is known whether the terminal erases in colour, the question goes on the
// terminal's own background, for few bytes; once it is known, the picture's black follows.
TEST(ScreenRenderer, PaintsTheBackgroundOnlyOnceTheErasesAreKnown) {
  for (const bool erases : {true, false}) {
    const TerminalProfile known{.colours = ColourMode::cube256, .erasesInBackground = erases};
    // The renderer starts with this profile while the model already behaves as the known one, as a
    // real terminal does before it has answered.
    TerminalProfile waiting = known;
    waiting.erasesInBackground = false;
    waiting.backgroundDeferred = true;
    const std::string what = erases ? "erases in colour" : "does not";
    ScreenRenderer renderer(waiting);
    renderer.resize(24, 80);
    TerminalModel model(24, 80, traitsOf(known));
    std::string out;
    renderer.render(questionPicture(), out);
    model.feed(out);
    expectShows(model, questionPicture(), waiting, what);
    // The question is 17 characters, so the bound leaves about 40 bytes for setting up and no room
    // for painting the background with blanks.
    EXPECT_LT(out.size(), 60u) << what;
    out.clear();
    renderer.render(questionPicture(), out);
    EXPECT_EQ(out, "") << what << ": the same picture again";
    // Has to come before the next paint: the grid is the same, and the new profile alone makes the
    // renderer send the black background.
    renderer.changeProfile(known);
    out.clear();
    renderer.render(questionPicture(), out);
    model.feed(out);
    expectShows(model, questionPicture(), known, what);
    // The bound holds only where an erase can fill with black; otherwise the blank cells need
    // blanks of their own.
    if (erases) {
      EXPECT_LT(out.size(), 200u) << what;
    }
  }
}

// Once the terminal shows it takes UTF-8, only the cells whose glyph changes are drawn
// again: nothing for the question, the shade glyphs for the level; new colours redraw all.
TEST(ScreenRenderer, RedrawsWhatANewProfileChanges) {
  TerminalProfile ascii = kAsciiOnly;
  ascii.colours = ColourMode::cube256;
  TerminalProfile utf8 = ascii;
  utf8.utf8 = true;
  // The level's frame has 40 shades in each of rows 2 and 23 and two in each of the 20 rows
  // between, 120 in all. The question is ASCII and looks the same in both profiles.
  for (const auto& [grid, wanted] : {std::pair{questionPicture(), std::size_t{0}},
                                     {levelPicture(false, 12, 20), 2 * 40 + 2 * 20}}) {
    ScreenRenderer renderer(ascii);
    renderer.resize(24, 40);
    TerminalModel model(24, 40, traitsOf(utf8));
    std::string out;
    renderer.render(grid, out);
    model.feed(out);
    renderer.changeProfile(utf8);
    out.clear();
    renderer.render(grid, out);
    model.feed(out);
    expectShows(model, grid, utf8, "after the change");
    // 0xe2 is the first byte of the shade in UTF-8, so this counts the shades sent. The profile
    // has no repetition, so none hides in a REP.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\xe2'), static_cast<long>(wanted));
    TerminalProfile sixteen = utf8;
    sixteen.colours = ColourMode::sixteen;
    renderer.changeProfile(sixteen);
    out.clear();
    renderer.render(grid, out);
    // A fresh model knows no cell; a renderer that skipped some as unchanged would leave them
    // unknown and fail the comparison.
    TerminalModel unknown(24, 40, traitsOf(sixteen));
    unknown.feed(out);
    expectShows(unknown, grid, sixteen, "new colours draw it all");
  }
}

// The full level drawn whole, on a terminal whose screen is unknown, costs at most 5% more
// than the fewest bytes that the terminal's vocabulary allows for it. The search for those
// takes long, so its answers are kept in kept_floors.txt; a picture, vocabulary or search
// that changed finds none kept, searches, and fails until TORVIK_KEEP_FLOORS=1 keeps it.
std::size_t floorFor(const TerminalModel& before, const TerminalModel& after,
                     const std::string& note) {
  const testing::Area picture{kScreenRows, kScreenColumns};
  // The key is made from both screens and the area, so the kept answer is looked up by what the
  // search would be asked.
  const std::string key = testing::floorKey(before, after, picture);
  if (const auto kept = testing::keptFloor(TORVIK_KEPT_FLOORS, key)) return *kept;
  const std::size_t floor = testing::floorOf(before, after, picture).size();
  if (std::getenv("TORVIK_KEEP_FLOORS") != nullptr) {
    testing::keepFloor(TORVIK_KEPT_FLOORS, key, floor, note);
  } else {
    // Fails the test but still returns the floor just found, so the caller's size check runs as
    // well.
    ADD_FAILURE() << "no floor kept for " << note << " (" << key << ", " << floor
                  << " bytes): run the test with TORVIK_KEEP_FLOORS=1 to keep it in "
                  << TORVIK_KEPT_FLOORS;
  }
  return floor;
}

struct Vocabulary {
  const char* name;
  TerminalProfile profile;
};

class WholePicture : public ::testing::TestWithParam<Vocabulary> {};

TEST_P(WholePicture, StaysNearTheFloor) {
  const Vocabulary& vocabulary = GetParam();
  const ScreenGrid grid = levelPicture(true, 12, 20);
  for (const auto& [rows, columns] : {std::pair{23, 40}, {24, 40}, {24, 80}}) {
    ScreenRenderer renderer(vocabulary.profile);
    renderer.resize(rows, columns);
    std::string out;
    renderer.render(grid, out);
    // The search starts from a terminal that knows nothing and aims at the screen the renderer's
    // own bytes produced, so both lengths are for the same result.
    const TerminalModel before(rows, columns, traitsOf(vocabulary.profile));
    TerminalModel after = before;
    after.feed(out);
    const std::size_t floor = floorFor(
        before, after,
        std::string(vocabulary.name) + " " + std::to_string(rows) + "x" + std::to_string(columns));
    // The margin is relative: a floor of 1000 bytes allows 1050.
    EXPECT_LE(static_cast<double>(out.size()), 1.05 * static_cast<double>(floor))
        << columns << "x" << rows << ": " << out.size() << " bytes, floor " << floor;
  }
}

using enum Repetition;
using ColourMode::cube256, ColourMode::eight, ColourMode::sixteen;
// Each profile goes in by position. The name is a label for the test and for the note beside a
// kept floor; it doesn't affect the bytes.
INSTANTIATE_TEST_SUITE_P(
    Terminals, WholePicture,
    ::testing::Values(
        Vocabulary{"xterm", {true, true, cube256, true, any, true, true, true, true, true}},
        Vocabulary{"tmux", {true, true, sixteen, true, singleByte, true, true, true, true, true}},
        Vocabulary{"screen", {true, true, cube256, false, none, true, true, false, true, true}},
        Vocabulary{"linux", {true, true, eight, true, none, true, true, true, true, true}},
        Vocabulary{"vt100", kVt100},
        Vocabulary{"unknown", {true, false, sixteen, false, none, false, false, false, false}}),
    [](const ::testing::TestParamInfo<Vocabulary>& named) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them to
      // differ, which a new entry has to respect.
      return std::string(named.param.name);
    });

}  // namespace
}  // namespace torvik::terminal
