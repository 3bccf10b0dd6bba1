/*
 * Saves and loads levels through in-memory file systems and checks the exact bytes, the values
 * read back and the failures raised. Expected text is built from a starting level and an edited
 * variant of it, either by a small line writer here or by the shared helper that runs a save. Most
 * tests use the shared fake file system, which keeps file contents by name, while a recording one
 * counts writes and commits and can refuse a write. Failures are caught as FatalError and compared
 * by number, reason, activity or file name.
 */
#include "levelfile/level_file.hpp"
#include "levelfile/previous_level.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "support/fakes.hpp"

namespace torvik {
namespace {

using testing::savedText;

// Each slot takes two values, column then row: walls fill indexes 0 to 601, dots 602 to 1003 and
// faces 1004 to 1055, which makes 1056 values in all.
constexpr std::size_t kFirstDot = 2 * 301;
constexpr std::size_t kFirstFace = kFirstDot + 2 * 201;
constexpr std::size_t kLastValue = kLevelValueCount - 1;

// Walls, dots 0..100 and faces 0..24 at -1,-1; dots 101..200 and face 25 at 0,0.
LevelValues initialValues() {
  LevelValues values{};
  values.fill(-1.0F);
  // Dot 101 starts at 602 + 202 = 804, so the loop zeroes indexes 804 to 1003, the 200 values of
  // dots 101 to 200.
  for (std::size_t index = kFirstDot + 2 * 101; index < kFirstFace; ++index) values[index] = 0.0F;
  values[kLastValue - 1] = 0.0F;
  values[kLastValue] = 0.0F;
  return values;
}

// Handles only the -1 and 0 of a starting level: every negative value becomes "-1" and every other
// one " 0". Both are two characters wide, so with " \r\n" each line is five bytes.
std::string linesOf(const LevelValues& values, std::string_view lineEnd) {
  std::string text;
  for (const float value : values) {
    text += value < 0 ? "-1" : " 0";
    text += lineEnd;
  }
  return text;
}

// Puts values of different shapes at the edges of the tables: two-digit whole numbers, a fraction,
// a seven-digit number and one with a negative exponent. The last value differs from its
// neighbour, so a shift by one shows.
LevelValues assortedValues() {
  LevelValues values = initialValues();
  values[0] = 20.0F;
  values[1] = 12.0F;
  values[kFirstDot] = 5.5F;
  values[kFirstDot + 1] = 100.0F;
  values[kFirstFace] = 1234567.0F;
  values[kFirstFace + 1] = 1.5E-07F;
  values[kLastValue] = 39.0F;
  return values;
}

// Nothing is caught here, so a failed load reaches the caller as its FatalError.
LevelValues loaded(std::string content) {
  testing::MemoryFileSystem files;
  files.files[std::string(kLevelFileName)] = std::move(content);
  LevelValues values{};
  loadLevel(files, values);
  return values;
}

// Keeps the size of every write and can refuse one, as a full disk would.
class RecordingLevelFiles final : public LevelFiles {
 public:
  std::unique_ptr<InputFile> openForReading(std::string_view) override {
    fail(error::fileNotFound, place::loadOpen);
  }
  std::unique_ptr<InputFile> openForKeeping(std::string_view) override { return nullptr; }
  std::unique_ptr<OutputFile> openForReplacing(std::string_view) override {
    return std::make_unique<Output>(*this);
  }
  std::unique_ptr<OutputFile> openForCopyOf(std::string_view, std::string_view) override {
    return std::make_unique<Output>(*this);
  }
  // The checks pass and the queries answer with nothing, so only the writes and the commit decide
  // how a save through this class ends.
  void refuseUnlessReplaceable(std::string_view) override {}
  void refuseUnlessDirectoryExists(std::string_view) override {}
  std::optional<std::string> versionOf(std::string_view) override { return std::nullopt; }
  std::unique_ptr<HeldLock> takeSaveTurn(std::string_view) override { return nullptr; }
  std::vector<std::size_t> writeSizes;
  std::size_t refusedWrite = 0;  // 1-based; 0 takes every write
  int commits = 0;

 private:
  class Output final : public OutputFile {
   public:
    explicit Output(RecordingLevelFiles& files) : files_(files) {}
    void write(std::string_view bytes) override {
      // The size is noted before the refusal, so a refused write counts too, and refusedWrite = 1
      // matches the first write, when the list has just grown to one entry.
      files_.writeSizes.push_back(bytes.size());
      if (files_.writeSizes.size() == files_.refusedWrite) fail(error::diskFull, place::saveWrite);
    }
    void commit() override { ++files_.commits; }
    void watchWhatIsReplaced() override {}
    std::optional<std::string> replacedContent() override { return std::nullopt; }

   private:
    // A reference to the recorder, because the output is owned by the save and gone when the test
    // reads the counts.
    RecordingLevelFiles& files_;
  };
};

TEST(SaveLevel, FreshLevelIsALineOfFiveBytesForEachValue) {
  testing::MemoryFileSystem files;
  saveLevel(files, initialValues());
  const std::string& text = files.files.at(std::string(kLevelFileName));
  // 5 × 1056 = 5280 bytes, which leaves no room for a header or an end mark.
  EXPECT_EQ(text.size(), 5 * kLevelValueCount);
  EXPECT_EQ(text, linesOf(initialValues(), " \r\n"));
  EXPECT_EQ(files.writeCalls, 1);
}

TEST(SaveLevel, SlotsStandAtTheirLinesColumnFirst) {
  const std::string text = savedText(assortedValues());
  // The bytes spell " 20 " and " 12 ", each with CR LF. A number that is not negative has a space
  // where -1 has its sign, so these lines take six bytes and wall 1 starts at byte 12.
  EXPECT_EQ(text.substr(0, 12), "\x20\x32\x30\x20\x0D\x0A\x20\x31\x32\x20\x0D\x0A");
  EXPECT_EQ(text.substr(12, 5), "-1 \r\n");
  EXPECT_TRUE(text.ends_with("\r\n 0 \r\n 39 \r\n"));  // face 25: column, then row last
  EXPECT_EQ(text.find('\x1A'), std::string::npos);
}

TEST(SaveLevel, HandsTheWholeLevelOverInOneWriteThenCommits) {
  RecordingLevelFiles files;
  saveLevel(files, initialValues());
  // Comparing the whole list checks both the number of writes and the size: several smaller writes
  // with the same total would fail.
  EXPECT_EQ(files.writeSizes, std::vector<std::size_t>{5 * kLevelValueCount});
  EXPECT_EQ(files.commits, 1);
}

TEST(SaveLevel, RefusedWriteEndsTheSaveWithoutCommit) {
  RecordingLevelFiles files;
  files.refusedWrite = 1;
  try {
    saveLevel(files, initialValues());
    FAIL() << "the refused write was not passed on";
  } catch (const FatalError& failure) {
    EXPECT_EQ(failure.number(), error::diskFull);
  }
  EXPECT_EQ(files.writeSizes.size(), 1U);
  // A commit after a refused write would put an incomplete level in place of the old one.
  EXPECT_EQ(files.commits, 0);
}

// Another program's change since the editor read the file is what the save replaces: it goes
// to the backup, and the result says it was a change on disk.
TEST(SaveLevel, AChangeOnDiskSinceTheLoadIsKeptAndTold) {
  const std::string mine = savedText(initialValues());
  const struct {
    const char* name;
    std::optional<std::string> onDisk;  // none: removed meanwhile
    bool changed;
  } cases[] = {
      {"unchanged", mine, false},
      {"rewritten by another program", "theirs", true},
      {"removed by another program", std::nullopt, true},
  };
  for (const auto& [name, onDisk, changed] : cases) {
    SCOPED_TRACE(name);
    testing::MemoryFileSystem files;
    files.files["level.map"] = mine;
    // The look at the disk has to come before the change below, because the save judges the file
    // against what was seen here.
    const SeenOnDisk seen = lookAtDisk(files, "level.map");
    if (onDisk) files.files["level.map"] = *onDisk;
    if (!onDisk) files.files.erase("level.map");
    LevelValues edited = initialValues();
    edited[0] = 20.0F;
    const PreviousLevel previous = saveLevelKeepingPrevious(files, edited, "level.map", seen);
    EXPECT_EQ(previous.changedOnDisk, changed);
    EXPECT_EQ(files.files["level.map"], savedText(edited));
    // A backup is expected even when nothing changed on disk, since the save still replaces a
    // file. Only the removed file leaves nothing to keep.
    EXPECT_EQ(previous.keptIn.has_value(), onDisk.has_value());
    if (onDisk) {
      EXPECT_EQ(files.files["level.map~"], *onDisk);
    }
  }
}

TEST(LoadLevel, ReadsBackWhatSaveWrote) {
  const LevelValues values = assortedValues();
  // Compares floats exactly, so 5.5, 1234567 and 1.5E-07 must each come back from their text as
  // the same value.
  EXPECT_EQ(loaded(savedText(values)), values);
}

TEST(LoadLevel, TakesTheFirstValuesWhateverTheLayout) {
  const LevelValues values = initialValues();
  std::string oneLine;
  std::string commas;
  for (const float value : values) {
    oneLine += value < 0 ? "-1 " : "0 ";
    commas += value < 0 ? "-1," : "0,";
  }
  // The last two layouts carry extra data behind value 1056. 1E39 does not fit a float and would
  // end the load with an overflow if it were read, so a good load shows that reading stops at the
  // last value needed.
  const struct {
    const char* layout;
    std::string content;
  } cases[] = {
      {"one line, single spaces", oneLine + "\r\n"},
      {"one line, commas", commas},
      {"lines ended by LF alone", linesOf(values, " \n")},
      {"lines without the space before CR LF", linesOf(values, "\r\n")},
      {"more values than the level holds", linesOf(values, " \r\n") + " 7 \r\n 1E39 \r\n"},
      {"a 1A byte behind the last value", linesOf(values, " \r\n") + "\x1A 5 \r\n"},
  };
  for (const auto& [layout, content] : cases) {
    SCOPED_TRACE(layout);
    EXPECT_EQ(loaded(content), values);
  }
}

TEST(LoadLevel, StoresEveryValueReadBeforeTheDataRunsOut) {
  const LevelValues expected = assortedValues();
  std::string text = savedText(expected);
  // The last line, " 39 \r\n", is six bytes long, so exactly one value goes missing and the file
  // still ends in a whole line.
  text.erase(text.size() - 6);  // the row of face 25
  testing::MemoryFileSystem files;
  files.files[std::string(kLevelFileName)] = text;
  LevelValues values{};
  // 77 occurs nowhere in the expected level, so finding it afterwards shows that the failed read
  // left this slot alone.
  values[kLastValue] = 77.0F;
  try {
    loadLevel(files, values);
    FAIL() << "a file one value short loaded";
  } catch (const FatalError& failure) {
    EXPECT_EQ(failure.number(), error::inputPastEndOfFile);
    EXPECT_EQ(failure.reason(),
              "it holds fewer than " + std::to_string(kLevelValueCount) + " values");
  }
  // Covers the first 1055 values: a failed load does not put the caller's array back as it was.
  EXPECT_TRUE(std::equal(values.begin(), values.end() - 1, expected.begin()));
  EXPECT_EQ(values[kLastValue], 77.0F);
}

TEST(LoadLevel, PassesOnTheFailuresOfTheReader) {
  const std::string goodLines = savedText(initialValues());
  // Each bad value is set so that running out of data cannot be the cause: a full level follows
  // 1E39, and 5.5% stands in the last line's place, as 5275 is 5280 bytes less one line of five.
  const struct {
    const char* file;
    std::string content;
    int number;
  } cases[] = {
      {"empty", "", error::inputPastEndOfFile},
      {"nothing but spaces", "     ", error::inputPastEndOfFile},
      {"1E39 as the third value", " 1 \r\n 2 \r\n 1E39 \r\n" + goodLines, error::overflow},
      {"5.5% as the last value", goodLines.substr(0, 5275) + " 5.5% \r\n", error::typeMismatch},
  };
  for (const auto& [file, content, number] : cases) {
    SCOPED_TRACE(file);
    try {
      loaded(content);
      ADD_FAILURE() << "loaded without a failure";
    } catch (const FatalError& failure) {
      EXPECT_EQ(failure.number(), number);
    }
  }
}

// The plain words on standard error say which file failed, and whether at a load or a save,
// whichever layer the failure came from.
TEST(LevelFile, AFailureNamesTheLoadOrTheSaveAndTheFile) {
  testing::MemoryFileSystem files;
  files.files["short.map"] = " 1 \r\n";
  // Makes the save into "full/" fail, while the two loads fail for a missing file and for one that
  // holds a single value.
  files.refusingDirectories.insert("full");
  LevelValues values{};
  const struct {
    const char* what;
    std::function<void()> action;
    Activity activity;
    const char* file;
  } cases[] = {
      {"a file that is not there", [&] { loadLevel(files, values, "gone.map"); }, Activity::loading,
       "gone.map"},
      {"a file too short", [&] { loadLevel(files, values, "short.map"); }, Activity::loading,
       "short.map"},
      {"a disk that refuses the save", [&] { saveLevel(files, values, "full/a.map"); },
       Activity::saving, "full/a.map"},
  };
  // The failures start in different places, at opening, reading and saving, yet each must carry
  // the activity and the name exactly as the caller gave it.
  for (const auto& [what, action, activity, file] : cases) {
    SCOPED_TRACE(what);
    try {
      action();
      ADD_FAILURE() << "no failure";
    } catch (const FatalError& failure) {
      EXPECT_EQ(failure.activity(), activity);
      EXPECT_EQ(failure.file(), file);
    }
  }
}

TEST(LevelFile, SavesAndLoadsTheFileItIsGiven) {
  testing::MemoryFileSystem files;
  const LevelValues values = assortedValues();
  saveLevel(files, values, "maps/other.map");
  // A save that ignored its name argument would create the default file, and a load that ignored
  // it as well would still read the values back.
  EXPECT_FALSE(files.files.contains(std::string(kLevelFileName)));
  LevelValues back{};
  loadLevel(files, back, "maps/other.map");
  EXPECT_EQ(back, values);
}

}  // namespace
}  // namespace torvik
