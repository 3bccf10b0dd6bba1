// The terminal model that the renderer's tests decode with, held to what tmux 3.3a and
// xterm 379 were seen to show for the same bytes.
#include "support/terminal_model.hpp"

#include <gtest/gtest.h>

#include <string>

namespace torvik::testing {
namespace {

using Repeat = TerminalTraits::Repeat;

constexpr std::string_view kCleared = "\x1b[m\x1b[2J\x1b[H";

std::string rowText(const TerminalModel& model, int row, int width) {
  std::string text;
  for (int column = 1; column <= width; ++column) {
    const ModelCell& cell = model.at(row, column);
    if (!cell.known) {
      text += '?';
    } else if (cell.lineDrawing) {
      text += '#';
    } else {
      text += cell.glyph < 0x80 ? static_cast<char>(cell.glyph) : '%';
    }
  }
  return text;
}

Colour palette(std::uint32_t index) {
  return {Colour::Kind::indexed, index};
}

TEST(TerminalModel, ShowsWhatTheTerminalsShowed) {
  struct Case {
    std::string_view bytes;
    std::string_view row;
  };
  for (const Case& c : {
           Case{"\x1b[33;40mX\x1b[5bY", "XXXXXXY  "},
           Case{"\x1b[44m\x1b[4X\x1b[4Ca", "    a    "},
           Case{"\xe2\x96\x92\x1b[3bZ", "%%%%Z    "},
           Case{"\x1b(0a\x1b[3b\x1b(BZa", "####Za   "},
           Case{"\x1b(0aS\x1b(BS", "##S      "},
           Case{" \x1b[3b.", "    .    "},
           Case{"ab\x1b[1mc\x1b[2bd", "abcccd   "},
           Case{"abc\x1b[2D\x1b[Kz", "az       "},
           Case{"abcdef\x1b[3G\x1b[1K", "   def   "},
       }) {
    TerminalModel model(3, 9, {});
    model.feed(kCleared);
    model.feed(c.bytes);
    EXPECT_EQ(rowText(model, 1, 9), c.row) << c.bytes;
  }
}

TEST(TerminalModel, ErasesInThePenBackgroundWhereTheTerminalDoes) {
  for (const bool erasesInBackground : {true, false}) {
    TerminalModel model(3, 9, {true, erasesInBackground, Repeat::any});
    model.feed(kCleared);
    model.feed("\x1b[;37;44m\x1b[2d\x1b[4X\x1b[3;5H\x1b[K");
    const Colour erased = erasesInBackground ? palette(4) : Colour{};
    EXPECT_EQ(model.at(2, 4).attributes.background, erased);
    EXPECT_EQ(model.at(2, 5).attributes.background, Colour{});
    EXPECT_EQ(model.at(3, 9).attributes.background, erased);
    EXPECT_EQ(model.at(3, 4).attributes.background, Colour{});
  }
}

TEST(TerminalModel, DecodesTheColoursAndResets) {
  TerminalModel model(2, 9, {});
  model.feed(kCleared);
  model.feed("\x1b[1;5;93;41ma\x1b[22;25;38;5;200;48;2;1;2;3mb\x1b[;35mc\x1b[md");
  const auto attributes = [&model](int column) { return model.at(1, column).attributes; };
  EXPECT_EQ(attributes(1), (Attributes{palette(11), palette(1), true, true}));
  EXPECT_EQ(attributes(2), (Attributes{palette(200), {Colour::Kind::rgb, 0x010203}, false, false}));
  EXPECT_EQ(attributes(3), (Attributes{palette(5), Colour{}, false, false}));
  EXPECT_EQ(attributes(4), Attributes{});
}

TEST(TerminalModel, MovesTheCursorLikeTheTerminals) {
  TerminalModel model(4, 9, {});
  model.feed(kCleared);
  model.feed("\x1b[4;5Ha\x1b[2db\x1bMc\n\n\rd\x1b[Ee\x1b[2Ff\x1b[;8Hg\x1b[2`h\b\bi\x1b[3C\x1b[2Dj");
  EXPECT_EQ(rowText(model, 1, 9), "ihj   cg ");
  EXPECT_EQ(rowText(model, 2, 9), "f    b   ");
  EXPECT_EQ(rowText(model, 3, 9), "d        ");
  EXPECT_EQ(rowText(model, 4, 9), "e   a    ");
}

// A REP after anything but a glyph is undefined, and the terminals ignored one after a
// motion; tmux ignored one of a UTF-8 glyph. Some terminals scroll as soon as the last cell
// is written.
TEST(TerminalModel, RefusesWhatTheTerminalsDoNotAgreeOn) {
  struct Case {
    TerminalTraits traits;
    std::string_view bytes;
  };
  for (const Case& c : {
           Case{{}, "Q\x1b[2;1H\x1b[3b"},
           Case{{}, "Q\x1b[33m\x1b[3b"},
           Case{{true, true, Repeat::singleByte}, "\xe2\x96\x92\x1b[4b"},
           Case{{true, true, Repeat::none}, "x\x1b[4b"},
           Case{{}, "\x1b[4h"},
           Case{{}, "\x1b[3;9Hx\x1b[3D\x1b[9Xz"},
           Case{{}, "\x1b[3;9Hx"},
           Case{{}, "\x1b[2;9Hx\x1b[3;8Hy\x1b[b"},
           Case{{}, "\x1b[3H\n"},
           Case{{false, true, Repeat::any}, "\xe2\x96\x92"},
           Case{{}, "\t"},
           Case{{true, true, Repeat::any, false}, "\x1b[3G"},
           Case{{true, true, Repeat::any, true, false}, "\x1b[3d"},
           Case{{true, true, Repeat::any, true, true, false}, "\x1b[2E"},
           Case{{true, true, Repeat::any, true, true, true, false}, "\x1b[2X"},
           Case{{true, true, Repeat::any, true, true, true, true, false}, "\x1b[2;9Hxy"},
       }) {
    TerminalModel model(3, 9, c.traits);
    model.feed(kCleared);
    EXPECT_THROW(model.feed(c.bytes), ModelError) << c.bytes;
  }
}

// The questions a program asks leave the screen and the cursor as they were.
TEST(TerminalModel, TakesQuestionsAsNothingShown) {
  TerminalModel model(3, 9, {});
  model.feed(kCleared);
  model.feed("ab\x1b[6n\x1b[>c\x1bP+q636f6c6f7273\x1b\\\x1b[cc");
  EXPECT_EQ(rowText(model, 1, 9), "abc      ");
}

TEST(TerminalModel, KnowsOnlyWhatTheBytesDecided) {
  TerminalModel model(3, 4, {});
  EXPECT_FALSE(model.at(1, 1).known);
  EXPECT_THROW(model.feed("x"), ModelError);  // nowhere to write
  model.feed("\x1b[33m\x1b[2J");
  EXPECT_FALSE(model.at(1, 1).known);  // the pen was never reset
  model.feed("\x1b[m\x1b[2J");
  EXPECT_TRUE(model.allKnown());
  model.feed("\x1b[?1049h");
  EXPECT_FALSE(model.at(2, 4).known);  // not every terminal clears its alternate screen
  model.feed("\x1b[2J\x1b[2;4Hz\x1b[X");
  EXPECT_FALSE(model.at(2, 4).known);  // an erase with a wrap pending hits the cell or nothing
  model.resize(4, 5);
  EXPECT_FALSE(model.cursor().known());
}

}  // namespace
}  // namespace torvik::testing
