#include "terminal/terminal_profile.hpp"

#include <gtest/gtest.h>

namespace torvik::terminal {
namespace {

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
