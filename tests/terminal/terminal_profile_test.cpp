/*
 * Table-driven tests of how a terminal's profile is worked out in two stages. describeTerminal
 * builds a profile from environment strings and a terminfo entry; terminalKindOf then classes the
 * numbers a terminal reports about itself, and identifiedProfile corrects the assumed profile by
 * that kind. The first two tests hold the first stage, the third holds the second on profiles set
 * by hand, and the last chains both. Each case builds its own inputs, so rows can be added or
 * reordered freely.
 */
#include "terminal/terminal_profile.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace torvik::terminal {
namespace {

TEST(TerminalProfiles, FollowTermColortermNoColorAndTheLocale) {
  using enum ColourMode;
  struct Case {
    // The rows leave out terminfo, which keeps its default, so the strings alone decide here.
    TerminalEnvironment environment;
    // Rows give just the leading members; the loop compares placesCursor, utf8 and colours, and
    // the others go unchecked.
    TerminalProfile profile;
  };
  // The third and fourth strings override lang when they are set: "C" in the third turns UTF-8 off
  // despite "C.UTF-8", and "en_GB.UTF-8" in the fourth turns it on despite "C". COLORTERM counts
  // only as "truecolor" or "24bit", so "yes" leaves xterm at sixteen, and a set noColor beats even
  // truecolor.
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

// The vocabulary beyond a VT100's comes from the terminfo entry alone, whatever TERM is
// called; REP from no entry at all, since only the terminal itself can show what it repeats.
TEST(TerminalProfiles, VocabularyFollowsTheTerminfoEntry) {
  struct Case {
    std::string_view what;
    TerminfoEntry entry;
    bool erases, eraseCharacters, columnAddress, rowAddress, wraps;
  };
  // The last two flags of an entry stand for am and xenl, and wrapping needs both: vt100 ends in
  // true, true and wraps, while the row ending in true, false does not.
  const Case cases[] = {
      {"xterm-256color",
       {true, true, 256, true, true, true, true, true},
       true,
       true,
       true,
       true,
       true},
      {"linux", {true, true, 8, true, true, true, true, true}, true, true, true, true, true},
      {"tmux-256color",
       {true, false, 256, false, true, true, true, true},
       false,
       false,
       true,
       true,
       true},
      {"vt100",
       {true, false, -1, false, false, false, true, true},
       false,
       false,
       false,
       false,
       true},
      {"am without xenl",
       {true, false, -1, false, false, false, true, false},
       false,
       false,
       false,
       false,
       false},
      {"no entry", {}, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // TERM stays the same for every row, so a difference in the result can come only from the
    // entry.
    TerminalEnvironment environment{"xterm-256color", "", "", "", "C.UTF-8", ""};
    environment.terminfo = c.entry;
    const TerminalProfile profile = describeTerminal(environment);
    EXPECT_EQ(profile.erasesInBackground, c.erases) << c.what;
    EXPECT_EQ(profile.eraseCharacters, c.eraseCharacters) << c.what;
    EXPECT_EQ(profile.columnAddress, c.columnAddress) << c.what;
    EXPECT_EQ(profile.rowAddress, c.rowAddress) << c.what;
    EXPECT_EQ(profile.wrapsAfterLastColumn, c.wraps) << c.what;
    EXPECT_EQ(profile.repeats, Repetition::none) << c.what;
  }
  // The same strings gave sixteen in the first test; a count of 256 in the entry lifts that to the
  // cube.
  TerminalEnvironment xterm{"xterm", "", "", "", "C.UTF-8", ""};
  xterm.terminfo.colours = 256;
  EXPECT_EQ(describeTerminal(xterm).colours, ColourMode::cube256);
}

// A terminal that names itself gets what it shows right, whatever TERM claims; NO_COLOR
// and the exact colours of COLORTERM stand, and so does an identity not known here.
TEST(TerminalProfiles, IdentityStandsOverTerm) {
  using enum ColourMode;
  struct Case {
    std::string_view what;
    // The first number usually settles the kind, so {41} alone is still xterm. A first number of 0
    // needs the second: 136 is pterm, while 276 stays unknown and changes nothing.
    std::vector<int> attributes;
    ColourMode assumed;
    bool assumedErases;
    ColourMode colours;
    bool erases;
  };
  // xterm raises the colours but keeps the assumed erasing, so the vt100 row stays false. screen
  // and tmux set erasing themselves, to false and true. screen also brings trueColour down to
  // sixteen; none survives under each of them.
  const Case cases[] = {
      {"xterm under TERM=xterm", {41, 379, 0}, sixteen, true, cube256, true},
      {"xterm under TERM=vt100", {41, 379, 0}, eight, false, cube256, false},
      {"xterm with NO_COLOR", {41, 379, 0}, none, true, none, true},
      {"xterm with COLORTERM=truecolor", {41, 379, 0}, trueColour, true, trueColour, true},
      {"pterm under TERM=xterm", {0, 136, 0}, sixteen, true, cube256, true},
      {"screen under TERM=xterm-256color", {83, 40900, 0}, cube256, true, sixteen, false},
      {"screen under TERM=screen", {83, 40900, 0}, eight, false, sixteen, false},
      {"screen with COLORTERM=truecolor", {83, 40900, 0}, trueColour, true, sixteen, false},
      {"screen with NO_COLOR", {83, 40900, 0}, none, true, none, false},
      {"tmux under TERM=tmux-256color", {84, 0, 0}, cube256, false, cube256, true},
      {"tmux under TERM=screen", {84, 0, 0}, eight, false, cube256, true},
      {"an identity not known here", {1, 2, 0}, sixteen, false, sixteen, false},
      {"another as the VT100's", {0, 276, 0}, sixteen, false, sixteen, false},
      {"a lone number", {41}, sixteen, false, cube256, false},
  };
  for (const Case& c : cases) {
    TerminalProfile assumed;
    assumed.colours = c.assumed;
    assumed.erasesInBackground = c.assumedErases;
    const TerminalProfile profile = identifiedProfile(assumed, terminalKindOf(c.attributes));
    EXPECT_EQ(profile.colours, c.colours) << c.what;
    EXPECT_EQ(profile.erasesInBackground, c.erases) << c.what;
  }
}

// screen picks its own 256-colour entry for TERM only where its terminal has the cube, and
// passes the cube on there; a TERM of another terminal says nothing of what screen runs in.
TEST(TerminalProfiles, ScreenTakesTheCubeUnderItsOwnEntryAlone) {
  using enum ColourMode;
  struct Case {
    TerminalEnvironment environment;
    ColourMode colours;
  };
  const Case cases[] = {
      {{"screen-256color", "", "", "", "C.UTF-8", ""}, cube256},
      {{"screen.xterm-256color", "", "", "", "C.UTF-8", ""}, cube256},
      {{"screen-256color", "truecolor", "", "", "C.UTF-8", ""}, cube256},
      {{"screen-256color", "", "", "", "C.UTF-8", "1"}, none},
      {{"screen", "", "", "", "C.UTF-8", ""}, sixteen},
      {{"screen.xterm", "", "", "", "C.UTF-8", ""}, sixteen},
      {{"xterm-256color", "", "", "", "C.UTF-8", ""}, sixteen},
  };
  const std::vector<int> screen = {83, 40900, 0};
  for (const Case& c : cases) {
    // The kind is the same for every row, so whatever tells screen's own entry from xterm-256color
    // must travel inside this profile. That is why truecolor under screen-256color falls only to
    // cube256 here, but to sixteen in the test above, where the profile is set by hand.
    const TerminalProfile assumed = describeTerminal(c.environment);
    EXPECT_EQ(identifiedProfile(assumed, terminalKindOf(screen)).colours, c.colours)
        << c.environment.term << " " << c.environment.colorTerm << c.environment.noColor;
  }
}

}  // namespace
}  // namespace torvik::terminal
