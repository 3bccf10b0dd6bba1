#include "editor/journal.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "editor/program.hpp"
#include "levelfile/journal_format.hpp"
#include "levelfile/level_file.hpp"
#include "support/fakes.hpp"
#include "support/memory_files.hpp"
#include "support/scenario.hpp"

namespace torvik {
namespace {

using testing::Files;
using testing::kRight;
using testing::Scenario;

const std::string kLevel(kLevelFileName);
const std::string kJournal = "./.level.map.torvik-journal";
const std::string kHome = "/home/user";
const std::string kState = kHome + "/.local/state/torvik";
const Text kNothing;  // a poll that finds no key; two in a row show the picture settled

Scenario runJournaled(Scenario scenario) {
  scenario.settings.rescueDirectories = {kHome, "", ""};
  scenario.settings.processId = 77;
  testing::run(scenario);
  return scenario;
}

// The level that `keys` and Esc save.
LevelValues levelOf(std::vector<Text> keys) {
  keys.emplace_back(keys::escape);
  const Scenario saved = runJournaled({.keys = keys});
  LevelValues level{};
  testing::MemoryFileSystem files;
  files.files[kLevel] = *saved.levelFileAfter;
  loadLevel(files, level);
  return level;
}

std::optional<JournalRecord> recordIn(const Scenario& ending) {
  const auto journal = ending.filesAfter.find(kJournal);
  if (journal == ending.filesAfter.end()) return std::nullopt;
  return lastWholeRecord(journal->second);
}

// A journal left by an editor that is gone, its last record holding `level`.
std::string leftBehind(const LevelValues& level) {
  std::string journal = journalHeader({4242, 1797827400});
  std::string record;
  putJournalRecord({3, 1797827460, level}, record);
  journal.replace(journalRecordOffset(3), record.size(), record);
  return journal;
}

const std::vector<Text> kWall = {"n", kRight, " "};

TEST(Journal, WrittenWhenIdleWithTheLevelChangedSinceTheLastRecord) {
  // Idle before the edit, twice after it, and again after the dot: two records.
  const std::vector<Text> keys = {"n",      kNothing, kNothing, kRight, " ",      kNothing,
                                  kNothing, kNothing, kNothing, "s",    kNothing, kNothing};
  const Scenario ending = runJournaled({.keys = keys, .signalAtEnd = SIGUSR1});
  const std::optional<JournalRecord> record = recordIn(ending);
  ASSERT_TRUE(record) << "a signal that rescues nothing leaves the journal to the next start";
  EXPECT_EQ(record->sequence, 2U);
  EXPECT_EQ(record->level, levelOf({"n", kRight, " ", "s"}));

  const Scenario busy =
      runJournaled({.keys = {"n", kRight, " ", kRight, "s"}, .signalAtEnd = SIGUSR1});
  EXPECT_FALSE(busy.filesAfter.contains(kJournal)) << "never idle, so never written";
}

TEST(Journal, GoesWhenTheRunEndsWithTheLevelKept) {
  const std::vector<Text> idleEdit = {"n", kRight, " ", kNothing, kNothing};
  const struct {
    const char* name;
    std::vector<Text> keys;
    std::optional<int> signal;
  } cases[] = {
      {"saved at Esc", {"n", kRight, " ", kNothing, kNothing, Text(keys::escape)}, {}},
      {"rescued on SIGTERM", idleEdit, SIGTERM},
      {"rescued on SIGHUP", idleEdit, SIGHUP},
      {"not edited", {"n", kNothing, kNothing}, SIGUSR1},
  };
  for (const auto& [name, keys, signal] : cases) {
    SCOPED_TRACE(name);
    const Scenario ending = runJournaled({.keys = keys, .signalAtEnd = signal});
    EXPECT_FALSE(ending.filesAfter.contains(kJournal));
  }
}

TEST(Journal, ALeftBehindJournalIsRescuedAndSaidOnceAfterTheEnd) {
  const LevelValues edited = levelOf(kWall);
  const std::string old = testing::savedText(levelOf({"n", "e"}));
  const Scenario ending =
      runJournaled({.keys = {"n"},
                    .signalAtEnd = SIGUSR1,
                    .filesBefore = {{kLevel, old}, {kJournal, leftBehind(edited)}}});
  EXPECT_EQ(ending.filesAfter,
            (Files{{kLevel, old}, {kLevel + ".save", testing::savedText(edited)}}));
  const std::string line =
      "torvik: the edits of an editor of level.map that ended without saving, as they stood at "
      "2026-12-21 04:31:00 UTC, are kept in level.map.save\n";
  EXPECT_EQ(ending.said, line);
  EXPECT_EQ(ending.giveBacksAtFirstError, 1) << "said once the terminal is given back";
}

TEST(Journal, NothingButAWholeJournalOfTheUsersOwnIsReplayed) {
  std::string torn = leftBehind(levelOf(kWall));
  torn[journalRecordOffset(3) + 100] ^= 1;
  // A power cut may leave a journal made just before it with nothing, or zeros, in it.
  for (const std::string& empty : {torn, std::string(), std::string(kJournalSize, '\0')}) {
    const Scenario emptyRun =
        runJournaled({.keys = {"n"}, .signalAtEnd = SIGUSR1, .filesBefore = {{kJournal, empty}}});
    EXPECT_TRUE(emptyRun.filesAfter.empty()) << "no whole record: nothing to keep";
    EXPECT_EQ(emptyRun.errors, "");
  }

  const struct {
    const char* name;
    Scenario scenario;
  } others[] = {
      {"another user's", {.filesBefore = {{kJournal, "theirs"}}, .foreignFiles = {kJournal}}},
      {"not a journal", {.filesBefore = {{kJournal, std::string(9000, 'x')}}}},
  };
  for (auto [name, scenario] : others) {
    SCOPED_TRACE(name);
    scenario.keys = {"n"};
    scenario.signalAtEnd = SIGUSR1;
    const Files before = scenario.filesBefore;
    const Scenario ending = runJournaled(scenario);
    EXPECT_EQ(ending.filesAfter.at(kJournal), before.at(kJournal));
    EXPECT_FALSE(ending.filesAfter.contains(kLevel + ".save"));
    EXPECT_TRUE(ending.errors.starts_with("torvik: " + kJournal + " is left alone"))
        << ending.errors;
  }
}

TEST(Journal, AnotherEditorRefusesTheRunBeforeTheTerminal) {
  const std::string header = journalHeader({4242, 1797827400});
  const std::string words =
      "torvik: cannot edit level.map: another editor has it open: process 4242 since "
      "2026-12-21 04:30:00 UTC (Permission denied in module TORVIK   at address 0004:0016)\n";
  const struct {
    const char* name;
    Scenario scenario;
  } cases[] = {
      {"its journal beside the level", {.heldByOthers = {{kJournal, header}}}},
      {"its journal in the state directory",
       {.heldByOthers = {{kState + "/" + stateJournalNameFor(kLevel), header}}}},
      {"its mark of the file, named by a hard link",
       {.filesBefore = {{kLevel, "x"}},
        .heldByOthers = {{kState + "/editing.8-99", header}},
        .identities = {{kLevel, "8-99"}}}},
  };
  for (auto [name, scenario] : cases) {
    SCOPED_TRACE(name);
    scenario.keys = {"n", kRight, " ", Text(keys::escape)};
    const Files before = scenario.filesBefore;
    const Scenario ending = runJournaled(scenario);
    EXPECT_EQ(ending.exitStatus, 1);
    EXPECT_EQ(ending.takeOvers, 0);
    EXPECT_EQ(ending.said, words);
    EXPECT_EQ(ending.filesAfter, before);
  }
}

TEST(Journal, ARedirectedRunKeepsNone) {
  testing::ScriptedDevice device;
  for (const Text& key : {Text("n"), kRight, Text(" "), kNothing, kNothing})
    device.keys.push_back(key);
  device.signalAtEnd = SIGUSR1;
  testing::MemoryFileSystem files;
  testing::StringSink output;
  Console console{{device, &output, nullptr, nullptr}};
  runProgram(console, files, {kLevel, {kHome, "", ""}, 77});
  EXPECT_TRUE(files.files.empty());
  EXPECT_EQ(device.idleMoments, 0);
}

}  // namespace
}  // namespace torvik
