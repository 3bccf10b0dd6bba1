#include "levelfile/journal_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>

namespace torvik {
namespace {

LevelValues levelWith(float first, float last) {
  LevelValues level{};
  level.fill(-1.0F);
  level.front() = first;
  level.back() = last;
  return level;
}

// A journal as its editor leaves it after `count` records of levels 1, 2, ... in turn.
std::string journalAfter(int count) {
  std::string file = journalHeader({4242, 1797827400});
  std::string record;
  for (int number = 1; number <= count; ++number) {
    const auto sequence = static_cast<std::uint64_t>(number);
    putJournalRecord({sequence, 1797827400 + number, levelWith(static_cast<float>(number), 0.0F)},
                     record);
    file.replace(journalRecordOffset(sequence), record.size(), record);
  }
  return file;
}

TEST(JournalFormat, ARecordRebuildsTheLevelBitForBit) {
  // Values that no text of 7 digits brings back: a save and a load would change them.
  const LevelValues level = levelWith(123456789.0F, std::numeric_limits<float>::denorm_min());
  std::string file = journalHeader({1, 2});
  std::string record;
  putJournalRecord({7, 99, level}, record);
  file.replace(journalRecordOffset(7), record.size(), record);
  const std::optional<JournalRecord> found = lastWholeRecord(file);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->sequence, 7U);
  EXPECT_EQ(found->time, 99);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(found->level.back()),
            std::bit_cast<std::uint32_t>(level.back()));
  EXPECT_EQ(found->level, level);
  EXPECT_EQ(file.size(), kJournalSize);
}

TEST(JournalFormat, TheLastWholeRecordWins) {
  EXPECT_FALSE(lastWholeRecord(journalAfter(0)));
  for (const int count : {1, 2, 3, 10}) {
    const std::optional<JournalRecord> found = lastWholeRecord(journalAfter(count));
    ASSERT_TRUE(found) << count;
    EXPECT_EQ(found->level.front(), static_cast<float>(count));
  }
}

// A crash may stop the write of record 3 after any byte, or the disk may keep any part of it:
// the level is then record 2's, never a mix of both.
TEST(JournalFormat, ATornRecordIsIgnoredForTheOneBefore) {
  const std::string before = journalAfter(2);
  const std::string after = journalAfter(3);
  const std::size_t offset = journalRecordOffset(3);
  for (std::size_t written = 0; written < kJournalSlotSize; ++written) {
    std::string torn = before;
    torn.replace(offset, written, after, offset, written);
    const std::optional<JournalRecord> found = lastWholeRecord(torn);
    ASSERT_TRUE(found) << written;
    const float expected = torn == after ? 3.0F : 2.0F;
    ASSERT_EQ(found->level.front(), expected) << "bytes written: " << written;
  }
  for (std::size_t flipped = offset; flipped < offset + 4256; flipped += 97) {
    std::string damaged = after;
    damaged[flipped] = static_cast<char>(damaged[flipped] ^ 0x10);
    ASSERT_EQ(lastWholeRecord(damaged)->level.front(), 2.0F) << "byte " << flipped;
  }
}

// The records of editors before this one, summed byte by byte with FNV-1a, are still read:
// their journals may be left behind by a crash. The checksum was computed apart from this code.
TEST(JournalFormat, ARecordOfTheEditorsBeforeIsStillRead) {
  LevelValues level{};
  level.fill(-1.0F);
  level[0] = 21.0F;
  level[1] = 12.0F;
  std::string record = "TVJR";
  const auto put = [&record](std::uint64_t value, int bytes) {
    for (int byte = 0; byte < bytes; ++byte) record += static_cast<char>(value >> (8 * byte));
  };
  put(5, 8);
  put(1797827460, 8);
  put(4224, 4);
  put(0x92EA03A68B5562ACULL, 8);
  for (const float value : level) put(std::bit_cast<std::uint32_t>(value), 4);
  std::string file = journalHeader({4242, 1797827400});
  file.replace(journalRecordOffset(5), record.size(), record);
  const std::optional<JournalRecord> found = lastWholeRecord(file);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->sequence, 5U);
  EXPECT_EQ(found->time, 1797827460);
  EXPECT_EQ(found->level, level);

  file[journalRecordOffset(5) + 40] ^= 1;
  EXPECT_FALSE(lastWholeRecord(file)) << "its checksum still holds it to its bytes";
}

TEST(JournalFormat, TheHeaderNamesTheEditorNothingElseReadsAsOne) {
  const std::optional<JournalHolder> holder = readJournalHeader(journalHeader({4242, 1797827400}));
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->processId, 4242);
  EXPECT_EQ(holder->since, 1797827400);
  EXPECT_EQ(utcTimeText(holder->since), "2026-12-21 04:30:00 UTC");
  for (const std::string& other : {std::string(), std::string(600, ' '),
                                   std::string("torvik journal 1\n") + std::string(600, '\0'),
                                   journalHeader({1, 2}).substr(0, 100)}) {
    EXPECT_FALSE(readJournalHeader(other)) << other.substr(0, 20);
  }
}

// A name that leaves no room for the journal's ending gets a short name of its own, which the
// next start finds again.
TEST(JournalFormat, NamesFitForLevelNamesOfAnyLength) {
  EXPECT_EQ(journalNameFor("level.map"), ".level.map.torvik-journal");
  std::set<std::string> names;
  for (const std::size_t length : {239U, 240U, 248U, 250U, 255U}) {
    const std::string level(length, 'x');
    const std::string name = journalNameFor(level);
    EXPECT_LE(name.size(), 255U) << length;
    EXPECT_EQ(name, journalNameFor(level));
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 5U);
  EXPECT_LE(stateJournalNameFor("/" + std::string(255, 'y')).size(), 255U);
  EXPECT_NE(stateJournalNameFor("/a/level.map"), stateJournalNameFor("/b/level.map"));
}

// The name's checksum is 16 hex digits however many of them are leading zeros, one in 16 of
// these paths: a journal left behind is found again by the name that it was made with.
TEST(JournalFormat, StateJournalNamesHoldSixteenHexDigits) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::set<char> leading;
  for (int folder = 0; folder < 200; ++folder) {
    const std::string name = stateJournalNameFor("/d" + std::to_string(folder) + "/level.map");
    ASSERT_EQ(name.size(), std::string_view("level.map.").size() + 16 + 8) << name;
    EXPECT_TRUE(name.starts_with("level.map.") && name.ends_with(".journal")) << name;
    const std::string hex = name.substr(10, 16);
    EXPECT_EQ(hex.find_first_not_of(kDigits), std::string::npos) << name;
    leading.insert(hex[0]);
  }
  EXPECT_TRUE(leading.contains('0'));
}

}  // namespace
}  // namespace torvik
