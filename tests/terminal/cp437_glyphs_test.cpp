/*
 * Checks the mapping between code page 437 and Unicode in both directions, the ASCII character
 * that replaces a glyph where it can't be shown, and which codes count as blank. Apart from some
 * sample glyphs, the tests run through the codes by number.
 */
#include "terminal/cp437_glyphs.hpp"

#include <gtest/gtest.h>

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
  // Starts at 1 because code 0 shows as a space too, and the way back from a space can give just
  // one code, 32.
  for (unsigned code = 1; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(byte)), byte) << code;
  }
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), std::nullopt);
}

TEST(Cp437Glyphs, AsciiStandInsArePrintable) {
  for (unsigned code = 0; code < 256; ++code) {
    const char standIn = asciiStandIn(static_cast<std::uint8_t>(code));
    // A control byte here would move the cursor or start a sequence in place of showing a glyph.
    EXPECT_TRUE(standIn >= ' ' && standIn <= '~') << code;
  }
  EXPECT_EQ(asciiStandIn(2), '@');
  EXPECT_EQ(asciiStandIn(177), '#');
  EXPECT_EQ(asciiStandIn('x'), 'x');
  EXPECT_EQ(asciiStandIn(130), 'e');
}

TEST(Cp437Glyphs, BlankAreNothingTheSpaceAndTheNoBreakSpace) {
  for (unsigned code = 0; code < 256; ++code) {
    const bool blank = code == 0 || code == ' ' || code == 255;
    EXPECT_EQ(isBlankCode(static_cast<std::uint8_t>(code)), blank) << code;
  }
}

}  // namespace
}  // namespace torvik::terminal
