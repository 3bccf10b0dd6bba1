#include "terminal/terminal_probe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminal_answers.hpp"

namespace torvik::terminal {
namespace {

using namespace std::chrono_literals;
using Kind = TerminalAnswer::Kind;
using Clock = TerminalProbe::Clock;

// The keys and answers a splitter makes of `input`, fed whole or a byte at a time.
struct Split {
  std::string keys;
  std::vector<TerminalAnswer> answers;
};

Split split(std::string_view input, int cursorReports, bool byteByByte) {
  AnswerSplitter splitter;
  splitter.awaitCursorReports(cursorReports);
  Split result;
  if (byteByByte) {
    for (const char byte : input) splitter.feed({&byte, 1}, result.keys, result.answers);
  } else {
    splitter.feed(input, result.keys, result.answers);
  }
  splitter.releaseLoneEscape(result.keys);
  return result;
}

TEST(AnswerSplitter, TakesTheAnswersOutOfTheKeysHoweverSplit) {
  struct Case {
    std::string what;
    std::string input;
    int cursorReports;
    std::string keys;
    std::vector<Kind> answers;
  };
  const Case cases[] = {
      {"keys alone", "ab\x1b[A\x1bOP\x1b[1;5C", 3, "ab\x1b[A\x1bOP\x1b[1;5C", {}},
      {"a cursor report amid keys", "a\x1b[1;2Rb", 1, "ab", {Kind::cursorPosition}},
      {"a report not asked for is a key", "\x1b[1;2R", 0, "\x1b[1;2R", {}},
      {"only as many reports as asked for",
       "\x1b[1;2R\x1b[1;4R",
       1,
       "\x1b[1;4R",
       {Kind::cursorPosition}},
      {"the attributes between arrows",
       "\x1b[A\x1b[>84;0;0c\x1b[B\x1b[?1;2c",
       0,
       "\x1b[A\x1b[B",
       {Kind::secondaryAttributes, Kind::primaryAttributes}},
      {"a capability and a refusal",
       "\x1bP1+r636f6c6f7273=323536\x1b\\x\x1bP0+r\x1b\\",
       0,
       "x",
       {Kind::capability, Kind::capability}},
      {"a mouse report is a key", "\x1b[<0;3;4M", 3, "\x1b[<0;3;4M", {}},
      {"Alt and Esc before an answer",
       "\x1bx\x1b\x1b[?6c",
       0,
       "\x1bx\x1b",
       {Kind::primaryAttributes}},
      {"a lone Esc once the pause passed", "\x1b", 3, "\x1b", {}},
      {"a string that is no answer", "\x1bPzz\x1b\\", 0, "\x1bPzz\x1b\\", {}},
  };
  for (const Case& c : cases) {
    for (const bool byteByByte : {false, true}) {
      const Split result = split(c.input, c.cursorReports, byteByByte);
      const std::string what = c.what + (byteByByte ? " (byte by byte)" : "");
      EXPECT_EQ(result.keys, c.keys) << what;
      std::vector<Kind> kinds;
      // Only the kinds and their order are compared here; numbers and text have a test of their
      // own.
      for (const TerminalAnswer& answer : result.answers) kinds.push_back(answer.kind);
      EXPECT_EQ(kinds, c.answers) << what;
    }
  }
}

TEST(AnswerSplitter, ReadsTheNumbersAndTheCapability) {
  const Split result = split("\x1b[12;34R\x1b[>83;40900;0c\x1bP1+r636f=3235\x1b\\", 1, false);
  // Asserted, not expected, because the lines below index the answers.
  ASSERT_EQ(result.answers.size(), 3u);
  EXPECT_EQ(result.answers[0].numbers, (std::vector<int>{12, 34}));
  EXPECT_EQ(result.answers[1].numbers, (std::vector<int>{83, 40900, 0}));
  EXPECT_EQ(result.answers[2].text, "636f=3235");
}

// The answers a terminal gives to the three cursor reports (after a two-byte glyph, a
// one-byte glyph repeated twice, the two-byte glyph repeated twice), and to the rest.
std::string reports(int utf8Column, int repeatColumn, int wideRepeatColumn) {
  // The column is where the cursor stands after the glyphs, counted from 1. One cell filled gives
  // 2, so a two-byte glyph reported at 3 took a cell per byte: no UTF-8. A glyph and two repeats
  // fill three cells and give 4, while 2 means the repeat was ignored.
  const auto report = [](int column) { return "\x1b[1;" + std::to_string(column) + "R"; };
  return report(utf8Column) + report(repeatColumn) + report(wideRepeatColumn);
}

const std::string kColours256 = "\x1bP1+r636f6c6f7273=323536\x1b\\";

TEST(TerminalProbe, ConfirmsOnlyWhatTheTerminalShows) {
  struct Case {
    std::string what;
    TerminalProfile assumed;
    std::string answers;
    bool utf8;
    bool lineDrawing;
    Repetition repeats;
    bool erases;
    ColourMode colours;
  };
  TerminalProfile erasing;
  erasing.erasesInBackground = true;
  TerminalProfile plain;
  plain.erasesInBackground = false;
  TerminalProfile erasing256 = erasing;
  erasing256.colours = ColourMode::cube256;
  const Case cases[] = {
      {"xterm", erasing, reports(2, 4, 4) + "\x1b[>41;380;0c" + kColours256 + "\x1b[?64;1c", true,
       false, Repetition::any, true, ColourMode::cube256},
      {"xterm under TERM=xterm, which does not say how many colours", erasing,
       reports(2, 4, 4) + "\x1b[>41;379;0c\x1bP0+r\x1b\\\x1b[?64;1c", true, false, Repetition::any,
       true, ColourMode::cube256},
      {"tmux", plain, reports(2, 4, 2) + "\x1b[>84;0;0c\x1b[?1;2c", true, false,
       Repetition::singleByte, true, ColourMode::cube256},
      {"GNU screen under TERM=xterm-256color", erasing256,
       reports(2, 2, 2) + "\x1b[>83;40900;0c\x1b[?1;2c", true, false, Repetition::none, false,
       ColourMode::sixteen},
      {"a terminal not in UTF-8 mode", erasing, reports(3, 4, 5) + "\x1b[?6c", false, true,
       Repetition::singleByte, true, ColourMode::sixteen},
      {"answers that fit nothing", plain, reports(7, 9, 9) + "\x1b[?6c", false, false,
       Repetition::none, false, ColourMode::sixteen},
      {"a terminal that answers nothing", plain, "", false, false, Repetition::none, false,
       ColourMode::sixteen},
  };
  for (const Case& c : cases) {
    TerminalProbe probe(c.assumed);
    const Clock::time_point start{};
    probe.start(start);
    EXPECT_EQ(probe.profile().backgroundDeferred, !c.assumed.erasesInBackground) << c.what;
    std::string keys;
    probe.feed("n" + c.answers + "j", keys);
    probe.expire(start + 3s);
    EXPECT_EQ(keys, "nj") << c.what;
    EXPECT_TRUE(probe.settled()) << c.what;
    const TerminalProfile& profile = probe.profile();
    EXPECT_EQ(profile.utf8, c.utf8) << c.what;
    EXPECT_EQ(profile.lineDrawing, c.lineDrawing) << c.what;
    EXPECT_EQ(profile.repeats, c.repeats) << c.what;
    EXPECT_EQ(profile.erasesInBackground, c.erases) << c.what;
    EXPECT_EQ(profile.colours, c.colours) << c.what;
    EXPECT_EQ(profile.backgroundDeferred, c.answers.empty()) << c.what;
  }
}

// Until an answer confirms them, the picture goes without UTF-8, the DEC set and REP, and on
// a terminal not known to erase in colour, on its own background until the answers are in;
// the profile changes, for a repaint, only when an answer changes it.
TEST(TerminalProbe, DrawsPlainUntilTheAnswersCome) {
  TerminalProfile assumed;
  assumed.repeats = Repetition::any;
  TerminalProbe probe(assumed);
  EXPECT_TRUE(probe.profile().utf8);
  const Clock::time_point start{};
  EXPECT_FALSE(probe.start(start).empty());
  EXPECT_FALSE(probe.profile().utf8);
  EXPECT_FALSE(probe.profile().lineDrawing);
  EXPECT_EQ(probe.profile().repeats, Repetition::none);
  EXPECT_TRUE(probe.profile().backgroundDeferred);
  EXPECT_EQ(probe.deadline(), start + 2s);
  std::string keys;
  EXPECT_TRUE(probe.feed("\x1b[1;2R", keys));
  EXPECT_TRUE(probe.profile().utf8);
  EXPECT_FALSE(probe.feed("\x1b[1;2R", keys));
  EXPECT_FALSE(probe.settled());
  EXPECT_TRUE(probe.feed("\x1b[?6c", keys));
  EXPECT_TRUE(probe.settled());
  EXPECT_FALSE(probe.profile().backgroundDeferred);
  EXPECT_EQ(probe.deadline(), std::nullopt);
  EXPECT_EQ(keys, "");
}

// Bytes that may begin an answer are held however long their rest takes, and only a lone Esc
// is let go as a key. Once the time for answers is over, a cursor report is a key again.
TEST(TerminalProbe, HeldBytesAndLateReportsBecomeKeys) {
  TerminalProbe probe(TerminalProfile{});
  const Clock::time_point start{};
  probe.start(start);
  std::string keys;
  probe.feed("\x1b", keys);
  EXPECT_TRUE(probe.holdsLoneEscape());
  EXPECT_EQ(probe.deadline(), start + 2s);
  probe.releaseLoneEscape(keys);
  EXPECT_EQ(keys, "\x1b");
  probe.feed("\x1b[1;", keys);
  probe.releaseLoneEscape(keys);
  EXPECT_EQ(keys, "\x1b") << "a sequence begun is not let go";
  probe.feed("2R", keys);
  EXPECT_TRUE(probe.profile().utf8);
  probe.expire(start + 1999ms);
  EXPECT_FALSE(probe.settled());
  probe.expire(start + 2s);
  EXPECT_TRUE(probe.settled());
  probe.feed("\x1b[1;4R", keys);
  EXPECT_EQ(keys, "\x1b\x1b[1;4R");
}

// A picture drawn again on black once the time for answers is over, or when they come later
// still, would change its background under the user's eyes; later answers still tell the
// colours.
TEST(TerminalProbe, ASilentTerminalKeepsTheBackgroundItWasDrawnOn) {
  TerminalProfile assumed;
  assumed.colours = ColourMode::cube256;
  TerminalProbe probe(assumed);
  const Clock::time_point start{};
  probe.start(start);
  std::string keys;
  probe.expire(start + 2s);
  EXPECT_TRUE(probe.settled());
  EXPECT_TRUE(probe.profile().backgroundDeferred);
  EXPECT_TRUE(probe.feed("\x1b[>83;40900;0c\x1b[?1;2c", keys));
  EXPECT_EQ(probe.profile().colours, ColourMode::sixteen);
  EXPECT_TRUE(probe.profile().backgroundDeferred);
  EXPECT_EQ(keys, "");
}

}  // namespace
}  // namespace torvik::terminal
