#include <gtest/gtest.h>

#include <cerrno>

#include "editor/program.hpp"
#include "levelfile/level_tables.hpp"
#include "runtime/error_table.hpp"
#include "support/fakes.hpp"
#include "support/scenario.hpp"
#include "support/screen_text.hpp"

namespace torvik {
namespace {

using testing::kDown;
using testing::kEsc;
using testing::kLeft;
using testing::kRight;
using testing::kUp;
using testing::rowText;
using testing::Scenario;
using testing::typed;

// Keys after the answer "n", then Esc.
Scenario editing(std::vector<Text> keys) {
  Scenario scenario;
  scenario.keys = typed("n");
  scenario.keys.insert(scenario.keys.end(), keys.begin(), keys.end());
  scenario.keys.push_back(kEsc);
  run(scenario);
  return scenario;
}

// Line `number` (from 1) of a saved level file, without its CR LF.
std::string fileLine(const std::string& file, int number) {
  std::size_t start = 0;
  for (int line = 1; line < number; ++line) start = file.find("\r\n", start) + 2;
  return file.substr(start, file.find("\r\n", start) - start);
}

std::vector<Text> times(int count, const Text& key) {
  return std::vector<Text>(static_cast<std::size_t>(count), key);
}

char cellAt(const ScreenGrid& grid, int row, int column) {
  return rowText(grid, row)[static_cast<std::size_t>(column - 1)];
}

TEST(LoadQuestion, IgnoresEveryOtherKeyAndTheAnswerIsNoCommand) {
  Scenario scenario;
  scenario.keys = typed("\x1B\rxDn ");  // Space after "n" is the first pass's key
  scenario.keys.push_back(kEsc);
  run(scenario);
  ASSERT_EQ(scenario.exitStatus, 0);
  for (std::size_t poll = 0; poll < 5; ++poll) {
    EXPECT_EQ(rowText(scenario.screenAtEachPoll[poll], 1).substr(0, 18), "laad bestand? J/N ");
    EXPECT_EQ(rowText(scenario.screenAtEachPoll[poll], 2), std::string(40, ' '));
  }
  ASSERT_TRUE(scenario.levelFileAfter);
  EXPECT_EQ(fileLine(*scenario.levelFileAfter, 1), " 20 ");  // the wall of the Space key
  EXPECT_EQ(fileLine(*scenario.levelFileAfter, 2), " 12 ");
  EXPECT_EQ(fileLine(*scenario.levelFileAfter, 3), "-1 ");
}

TEST(MainLoop, ClampsAtAllFourBoundsWithoutBlankingTheMark) {
  struct Case {
    Text key;
    int presses;  // exactly enough to reach the bound
    int row;
    int column;
  };
  for (const Case& c : {Case{kUp, 9, 3, 20}, Case{kDown, 10, 22, 20}, Case{kLeft, 18, 12, 2},
                        Case{kRight, 19, 12, 39}}) {
    std::vector<Text> keys = times(c.presses + 3, c.key);  // three presses past the bound
    keys.push_back(" ");
    const Scenario scenario = editing(keys);
    ASSERT_TRUE(scenario.levelFileAfter);
    EXPECT_EQ(fileLine(*scenario.levelFileAfter, 1), " " + std::to_string(c.column) + " ");
    EXPECT_EQ(fileLine(*scenario.levelFileAfter, 2), " " + std::to_string(c.row) + " ");
    // Polls: 0 question, 1 first pass; after the pass of a clamped press the mark stays.
    const std::size_t afterClampedPress = 1 + static_cast<std::size_t>(c.presses) + 2;
    EXPECT_EQ(cellAt(scenario.screenAtEachPoll[afterClampedPress], c.row, c.column), '*');
  }
}

TEST(MainLoop, AMoveBlanksTheOldCellAndTheMarkFollowsOnTheNextPass) {
  const Scenario scenario = editing({kRight, "", ""});
  // Polls: 0 the question, 1 the pass of the move, 2 and 3 the passes after it.
  const auto& afterMove = scenario.screenAtEachPoll[2];
  EXPECT_EQ(cellAt(afterMove, 12, 20), 'S');
  EXPECT_EQ(cellAt(afterMove, 12, 21), ' ');
  const auto& nextPass = scenario.screenAtEachPoll[3];
  EXPECT_EQ(cellAt(nextPass, 12, 21), '*');
  EXPECT_EQ(nextPass.at(12, 21).foreground, 14);
}

TEST(MainLoop, CommandsActOnTheCellWhereTheMarkWasDrawn) {
  const Scenario scenario = editing({kLeft, " ", kDown, "s", kDown, "e", kRight, kRight, "", ""});
  const auto& last = scenario.screenAtEachPoll.back();
  EXPECT_EQ(cellAt(last, 12, 19), '#');
  EXPECT_EQ(last.at(12, 19).foreground, 6);
  EXPECT_EQ(cellAt(last, 13, 19), '.');
  EXPECT_EQ(last.at(13, 19).foreground, 10);
  EXPECT_EQ(cellAt(last, 14, 19), '@');
  EXPECT_EQ(last.at(14, 19).foreground, 12);
  EXPECT_EQ(cellAt(last, 14, 21), '*');
  const std::string& file = *scenario.levelFileAfter;
  EXPECT_EQ(fileLine(file, 1) + fileLine(file, 2), " 19  12 ");
  EXPECT_EQ(fileLine(file, 603) + fileLine(file, 604), " 19  13 ");
  EXPECT_EQ(fileLine(file, 1005) + fileLine(file, 1006), " 19  14 ");
}

TEST(MainLoop, EraseFreesWallAndDotUnderCursorClearsScreen) {
  const Scenario scenario = editing({kUp, " ", "s", " ", "d", "", "d", ""});
  // Polls: 0 question, 1 up, 2 space, 3 s, 4 space, 5 d, 6 "", 7 d, 8 "", 9 Esc.
  const auto& afterErase = scenario.screenAtEachPoll[6];
  EXPECT_EQ(rowText(afterErase, 1), std::string(40, ' '));  // cleared, only "S" written
  EXPECT_EQ(cellAt(afterErase, 12, 20), 'S');
  EXPECT_EQ(cellAt(scenario.screenAtEachPoll[7], 11, 20), '*');
  const std::string& file = *scenario.levelFileAfter;
  // The first "d" freed wall slot 0 and dot slot 0, the second wall slot 1.
  EXPECT_EQ(fileLine(file, 1) + fileLine(file, 3) + fileLine(file, 603), "-1 -1 -1 ");
}

TEST(MainLoop, EraseOnAnEmptyCellDoesNotClear) {
  const Scenario scenario = editing({"d", ""});
  EXPECT_EQ(rowText(scenario.screenAtEachPoll[2], 1).substr(0, 6), "Score:");
}

TEST(MainLoop, UppercaseAndOtherKeysChangeNothing) {
  const Scenario plain = editing({});
  const Scenario others = editing({"D", "S", "E", "x", std::string("\0;", 2), "\r"});
  EXPECT_EQ(others.levelFileAfter, plain.levelFileAfter);
  EXPECT_EQ(others.finalScreen, plain.finalScreen);
}

TEST(MainLoop, EscPassStillDrawsAndThenTheLevelIsSaved) {
  Scenario scenario;
  scenario.keys = {"n", kEsc};
  run(scenario);
  EXPECT_EQ(scenario.exitStatus, 0);
  ASSERT_EQ(scenario.screenAtEachPoll.size(), 2U);  // the question, the Esc pass
  EXPECT_EQ(rowText(scenario.finalScreen, 1).substr(0, 6), "Score:");
  EXPECT_EQ(rowText(scenario.finalScreen, 23), std::string(40, '#'));
  EXPECT_EQ(cellAt(scenario.finalScreen, 12, 20), 'S');
  ASSERT_TRUE(scenario.levelFileAfter);
  EXPECT_EQ(scenario.levelFileAfter->size(), 5 * kLevelValueCount);
  EXPECT_EQ(scenario.giveBacks, 1);
}

TEST(MainLoop, EndOfInputEndsWithoutSaving) {
  Scenario scenario;
  scenario.keys = typed("n ");
  scenario.levelFileBefore = "old";
  run(scenario);
  EXPECT_EQ(scenario.exitStatus, 0);
  EXPECT_EQ(scenario.levelFileAfter, "old");
  EXPECT_EQ(scenario.giveBacks, 1);
}

TEST(LoadAndFailure, MissingLevelFileReportedWithKeyWaitStatusOne) {
  Scenario scenario;
  scenario.keys = typed("j");
  run(scenario);
  EXPECT_EQ(scenario.exitStatus, 1);
  EXPECT_EQ(scenario.keyWaits, 1);
  EXPECT_EQ(scenario.giveBacks, 1);
  EXPECT_FALSE(scenario.levelFileAfter);
}

// Standard output that takes nothing, as /dev/full does.
class FullOutput final : public ByteSink {
 public:
  void write(std::string_view) override {}
  void flush() override {
    throw FatalError(error::deviceIoError, place::standardOutput, ENOSPC)
        .during(Activity::writingOutput, "standard output");
  }
};

TEST(LoadAndFailure, OutputThatFailsAtTheEndIsReportedAfterTheSave) {
  testing::ScriptedDevice device;  // the keys come from the keyboard
  for (const Text& key : typed("n\x1B")) device.keys.push_back(key);
  FullOutput output;
  testing::ErrorSink errors{device};
  Console console{{device, &output, nullptr, &errors}};
  testing::MemoryFileSystem files;
  EXPECT_EQ(runProgram(console, files), 1);
  EXPECT_TRUE(files.files.contains("level.map"));
  EXPECT_EQ(errors.bytes,
            "torvik: cannot write standard output: No space left on device (Device I/O error\n"
            "  in module TORVIK   at address 0005:0002)\n");
}

// Standard output with room for `room` bytes, failing as a full disk does on the write that
// would pass it; like the real stream, it then takes writes into its buffer and fails to flush.
class OutputWithRoom final : public ByteSink {
 public:
  explicit OutputWithRoom(std::size_t room) : room_(room) {}
  void write(std::string_view bytes) override {
    if (failed_) return;
    if (bytes.size() > room_) {
      failed_ = true;
      fail();
    }
    room_ -= bytes.size();
  }
  void flush() override {
    if (failed_) fail();
  }

 private:
  [[noreturn]] static void fail() {
    throw FatalError(error::deviceIoError, place::standardOutput, ENOSPC)
        .during(Activity::writingOutput, "standard output");
  }
  std::size_t room_;
  bool failed_ = false;
};

// Runs "n", Esc with the keys from the keyboard and standard output redirected to `output`;
// returns the exit status.
int runInto(ByteSink& output, testing::MemoryFileSystem& files) {
  testing::ScriptedDevice device;
  for (const Text& key : typed("n\x1B")) device.keys.push_back(key);
  testing::ErrorSink errors{device};
  Console console{{device, &output, nullptr, &errors}};
  return runProgram(console, files);
}

TEST(LoadAndFailure, OutputThatFailsWithTheLastPictureSavesNothing) {
  testing::StringSink whole;
  testing::MemoryFileSystem unlimited;
  ASSERT_EQ(runInto(whole, unlimited), 0);
  const std::size_t bytes = whole.bytes.size();
  const struct {
    std::size_t room;
    int status;
    bool saved;
  } cases[] = {{bytes, 0, true}, {bytes - 1, 1, false}};
  for (const auto& [room, status, saved] : cases) {
    SCOPED_TRACE(room);
    OutputWithRoom output(room);
    testing::MemoryFileSystem files;
    EXPECT_EQ(runInto(output, files), status);
    EXPECT_EQ(files.files.contains("level.map"), saved);
  }
}

}  // namespace
}  // namespace torvik
