/*
 * Feeds notices to `noticeLines` and compares the broken text whole: lines of at most 79 columns
 * where the words allow it, continuation lines indented by two spaces, and a line feed at the end.
 */
#include "runtime/notice_lines.hpp"

#include <gtest/gtest.h>

#include <string>

namespace torvik {
namespace {

TEST(NoticeLines, BreakBetweenWordsWithinTheColumns) {
  const std::string words79 = std::string(70, 'a') + " bbbbbbbb";  // 79 columns
  // At 106 columns the path fits on no line. It is expected uncut on a line of its own, since a
  // broken path could not be copied.
  const std::string path = "/home/user/" + std::string(80, 'p') + "/level.map.save";
  // 8, 35, 1 and 35 columns make 79, but the text has 114 bytes, so a count of bytes would break
  // it.
  const std::string accents = "torvik: " + std::string(35, 'x') + " " + [] {
    std::string text;
    for (int i = 0; i < 35; ++i) text += "\xc3\xa9";  // 35 columns in 70 bytes
    return text;
  }();
  struct Case {
    std::string what, text, lines;
  };
  // In the case with 72 letters, TORVIK would end exactly at column 79, but the three spaces after
  // it are no place to break, so "TORVIK   at" moves down as one piece. In the backquote case the
  // second line has 63 columns; "`torvik" alone would still fit, but the whole command would reach
  // 82 and goes to the next line.
  const Case cases[] = {
      {"a short line", "torvik: the previous level.map is kept in level.map~",
       "torvik: the previous level.map is kept in level.map~\n"},
      {"79 columns", words79, words79 + "\n"},
      {"80 columns", words79 + "c", std::string(70, 'a') + "\n  bbbbbbbbc\n"},
      {"79 columns of UTF-8", accents, accents + "\n"},
      {"the rescue of a journal",
       "torvik: the edits of an editor of level.map that ended without saving, as they stood "
       "at 2026-12-21 04:31:00 UTC, are kept in level.map.save",
       "torvik: the edits of an editor of level.map that ended without saving, as they\n"
       "  stood at 2026-12-21 04:31:00 UTC, are kept in level.map.save\n"},
      {"a path longer than a line", "torvik: the unsaved level is kept in " + path + " for now",
       "torvik: the unsaved level is kept in\n  " + path + "\n  for now\n"},
      {"no break within a run of spaces",
       "torvik: cannot save level.map: File too large (Disk full in module TORVIK   at address "
       "0004:0013)",
       "torvik: cannot save level.map: File too large (Disk full in module TORVIK   at\n"
       "  address 0004:0013)\n"},
      {"a run of spaces across the last column", std::string(72, 'a') + " TORVIK   at address",
       std::string(72, 'a') + "\n  TORVIK   at address\n"},
      {"a command in backquotes stays whole",
       "torvik: the edits of an editor of level.map that ended without saving, as they stood "
       "at 2026-12-21 04:31:00 UTC, are kept in level.map.save; `torvik --recover` goes on "
       "with them",
       "torvik: the edits of an editor of level.map that ended without saving, as they\n"
       "  stood at 2026-12-21 04:31:00 UTC, are kept in level.map.save;\n"
       "  `torvik --recover` goes on with them\n"},
      {"lines of their own", "first\nsecond", "first\nsecond\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(noticeLines(c.text), c.lines) << c.what;
}

}  // namespace
}  // namespace torvik
