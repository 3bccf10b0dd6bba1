#include "terminal/cp437_glyphs.hpp"

#include <gtest/gtest.h>

#include "terminal/terminal_profile.hpp"

namespace torvik::terminal {
namespace {

TEST(Cp437Glyphs, ShowTheirUnicodeCharacters) {
  struct Case {
    std::uint8_t code;
    char32_t character;
  };
  for (const Case& glyph :
       {Case{0, U' '}, Case{1, U'\u263A'}, Case{2, U'\u263B'}, Case{27, U'\u2190'}, Case{'A', U'A'},
        Case{127, U'\u2302'}, Case{128, U'\u00C7'}, Case{158, U'\u20A7'}, Case{176, U'\u2591'},
        Case{177, U'\u2592'}, Case{219, U'\u2588'}, Case{224, U'\u03B1'}, Case{253, U'\u00B2'},
        Case{255, U'\u00A0'}}) {
    EXPECT_EQ(cp437ToUnicode(glyph.code), glyph.character) << int{glyph.code};
  }
}

TEST(Cp437Glyphs, EveryCodeHasItsOwnCharacter) {
  for (unsigned code = 1; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(byte)), byte) << code;
  }
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), std::nullopt);
}

TEST(Cp437Glyphs, AsciiStandInsArePrintable) {
  for (unsigned code = 0; code < 256; ++code) {
    const char standIn = asciiStandIn(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(standIn >= ' ' && standIn <= '~') << code;
  }
  EXPECT_EQ(asciiStandIn(2), '@');
  EXPECT_EQ(asciiStandIn(177), '#');
  EXPECT_EQ(asciiStandIn('x'), 'x');
  EXPECT_EQ(asciiStandIn(130), 'e');
}

TEST(TerminalColours, SwapTheBlueAndRedBits) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(terminalColour(pc), expected[pc]) << pc;
}

TEST(TerminalProfiles, FollowTermColortermNoColorAndTheLocale) {
  using enum ColourMode;
  struct Case {
    TerminalEnvironment environment;
    TerminalProfile profile;
  };
  const Case cases[] = {
      {{"xterm-256color", "", "", "", "C.UTF-8", ""}, {true, true, cube256}},
      {{"tmux-256color", "", "", "", "en_US.utf8", ""}, {true, true, cube256}},
      {{"xterm-256color", "truecolor", "", "", "C.UTF-8", ""}, {true, true, trueColour}},
      {{"xterm", "24bit", "", "", "C.UTF-8", ""}, {true, true, trueColour}},
      {{"xterm", "yes", "", "", "C.UTF-8", ""}, {true, true, sixteen}},
      {{"xterm-256color", "truecolor", "", "", "C.UTF-8", "1"}, {true, true, none}},
      {{"linux", "", "", "", "C.UTF-8", ""}, {true, true, eight}},
      {{"screen", "truecolor", "", "", "", ""}, {true, false, trueColour}},
      {{"vt100", "", "", "", "de_DE.ISO-8859-1", ""}, {true, false, eight}},
      {{"xterm", "", "C", "", "C.UTF-8", ""}, {true, false, sixteen}},
      {{"xterm", "", "", "en_GB.UTF-8", "C", ""}, {true, true, sixteen}},
      {{"dumb", "", "", "", "", ""}, {false, false, eight}},
      {{"", "", "", "", "", ""}, {false, false, eight}},
  };
  for (const Case& c : cases) {
    const TerminalProfile profile = describeTerminal(c.environment);
    const auto* term = c.environment.term.data();
    EXPECT_EQ(profile.placesCursor, c.profile.placesCursor) << term;
    EXPECT_EQ(profile.utf8, c.profile.utf8) << term << c.environment.lang;
    EXPECT_EQ(profile.colours, c.profile.colours) << term << " " << c.environment.colorTerm;
  }
}

TEST(TerminalProfiles, EraseAndRepeatWhereTheFamilyDoes) {
  struct Case {
    std::string_view term;
    bool erases;
    Repetition repeats;
  };
  for (const Case& c :
       {Case{"xterm-256color", true, Repetition::any}, Case{"XTERM", true, Repetition::any},
        Case{"tmux-256color", true, Repetition::singleByte}, Case{"linux", true, Repetition::none},
        Case{"screen-256color", false, Repetition::none},
        Case{"rxvt-unicode", false, Repetition::none}, Case{"vt100", false, Repetition::none}}) {
    const TerminalProfile profile = describeTerminal({c.term, "", "", "", "C.UTF-8", ""});
    EXPECT_EQ(profile.erasesInBackground, c.erases) << c.term;
    EXPECT_EQ(profile.repeats, c.repeats) << c.term;
  }
}

}  // namespace
}  // namespace torvik::terminal
