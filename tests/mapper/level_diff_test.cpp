/*
 * Compares two levels in both forms the mapper offers: a list of changed slots, grouped by table,
 * and two pictures next to each other with differing cells marked. The tests start from fresh
 * tables, change single slots and check the exact lines, or pick the text and colour sequences out
 * of the finished picture. The last ones measure the width as a terminal would show it, not in
 * bytes.
 */
#include "mapper/level_diff.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mapper/loaded_picture.hpp"
#include "mapper/side_by_side.hpp"
#include "project_levels.hpp"

namespace torvik::mapper {
namespace {

using ::testing::ElementsAre;
using testing::freshTables;
using ::testing::IsEmpty;
using testing::put;

// The list has to be wholly empty, so a table without changes may not leave its heading behind.
TEST(LevelDifferences, OfALevelWithItselfAreNone) {
  LevelTables tables = freshTables();
  put(tables.walls, 4, 10.0F, 5.0F);
  put(tables.faces, 25, 0.5F, 7.0F);
  EXPECT_THAT(levelDifferences(tables, tables), IsEmpty());
}

TEST(LevelDifferences, ListExactlyTheSlotsThatChanged) {
  LevelTables before = freshTables();
  put(before.dots, 3, 8.0F, 9.0F);
  put(before.faces, 1, 30.0F, 20.0F);
  put(before.walls, 300, 2.0F, 3.0F);
  LevelTables after = before;
  put(after.walls, 0, 10.0F, 5.0F);
  // Half a row is enough to count as a move, so the comparison goes by the stored values.
  put(after.walls, 300, 2.0F, 3.5F);
  put(after.dots, 3, -1.0F, -1.0F);
  // A slot can be free as 0, 0 or as -1, -1. Going from one to the other changes the file but
  // shows no dot, so it is told in words of its own, not as a move.
  put(after.dots, 150, -1.0F, -1.0F);  // was 0, 0: free before and after
  put(after.faces, 1, 31.0F, 20.0F);
  EXPECT_THAT(levelDifferences(before, after),
              ElementsAre("walls:", "  slot 0 appeared at column 10, row 5",
                          "  slot 300 moved from column 2, row 3 to column 2, row 3.5",
                          "dots:", "  slot 3 disappeared from column 8, row 9",
                          "  slot 150 stays free, column 0, row 0 became column -1, row -1",
                          "faces:", "  slot 1 moved from column 30, row 20 to column 31, row 20"));
}

TEST(SideBySide, MarksInReverseVideoExactlyTheCellsThatDiffer) {
  LevelTables before = freshTables();
  LevelTables after = before;
  put(after.dots, 0, 8.0F, 9.0F);
  const std::string shown =
      sideBySide(loadedPicture(before), loadedPicture(after), "a.map", "b.map", {});
  const auto lines = [&shown] {
    std::vector<std::string> all;
    for (std::size_t start = 0, end; (end = shown.find('\n', start)) != std::string::npos;
         start = end + 1) {
      all.push_back(shown.substr(start, end - start));
    }
    return all;
  }();
  // One title line and 25 screen rows, so with the title at index 0, row n of the level is
  // lines[n].
  ASSERT_EQ(lines.size(), 26U);
  // The first title and its padding take 5 + 35 = 40 columns, so the second starts where the right
  // picture does.
  EXPECT_EQ(lines[0], "a.map" + std::string(35, ' ') + "b.map");
  // Row 9: the blank cell on the left and the dot on the right, each marked.
  EXPECT_NE(lines[9].find("\x1b[0;37;7m \x1b["), std::string::npos) << lines[9];
  EXPECT_NE(lines[9].find("\x1b[0;92;7m."), std::string::npos) << lines[9];
  std::size_t marks = 0;
  for (std::size_t at = shown.find(";7m"); at != std::string::npos;
       at = shown.find(";7m", at + 1)) {
    ++marks;
  }
  // One mark in each picture: a cell that is equal on both sides must not carry the reverse video
  // code.
  EXPECT_EQ(marks, 2U);
}

// The columns a line of a picture for the terminal takes: its characters, less the escape
// sequences of its colours.
std::size_t shownColumns(std::string_view line) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '\x1b') {
      at = line.find('m', at);
      continue;
    }
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so a three-byte
    // character counts as one column.
    if ((static_cast<unsigned char>(line[at]) & 0xc0) != 0x80) ++columns;
  }
  return columns;
}

// Both pictures whole on a terminal of 80 columns, in UTF-8 as in ASCII, with titles of any
// length.
TEST(SideBySide, FitsEightyColumns) {
  LevelTables after = freshTables();
  put(after.walls, 0, 39.0F, 22.0F);
  // 7 + 60 + 4 = 71 characters, too long for either half of the line.
  const std::string path = "levels/" + std::string(60, 'x') + ".map";
  terminal::TerminalProfile ascii;
  ascii.utf8 = false;
  for (const terminal::TerminalProfile& profile : {terminal::TerminalProfile{}, ascii}) {
    const std::string shown =
        sideBySide(loadedPicture(freshTables()), loadedPicture(after), path, path, profile);
    std::size_t lines = 0;
    for (std::size_t start = 0, end; (end = shown.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines) {
      const std::string_view line(shown.data() + start, end - start);
      EXPECT_LE(shownColumns(line), 80U) << line;
    }
    EXPECT_EQ(lines, 26U);
    // The left title is cut to 39 characters and the right one to 40, which with the space between
    // them fills exactly 80 columns.
    EXPECT_TRUE(shown.starts_with(path.substr(0, 39) + " " + path.substr(0, 40) + "\n"));
  }
}

}  // namespace
}  // namespace torvik::mapper
