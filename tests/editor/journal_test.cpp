/*
 * Runs the editor against files in memory and checks the journal of unsaved edits: when a record
 * is written, where the journal moves when its disk refuses, when it goes, and what a start does
 * with one left behind. A Scenario carries the files, keys and ending signal into runJournaled and
 * brings back the resulting files, words and exit status; two tests call runProgram directly
 * because they choose between terminal and redirected output. leftBehind builds the journal of a
 * dead editor, while levelOf and textOf get expected levels by running the editor itself. The
 * Recover tests then take up such leftovers with settings.recover set.
 */
#include "editor/journal.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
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
// Files in memory are looked up by path as plain text, so the leading ./ has to match the editor's
// spelling exactly, although kLevel has none.
const std::string kJournal = "./.level.map.torvik-journal";
const std::string kHome = "/home/user";
const std::string kState = kHome + "/.local/state/torvik";
const Text kNothing;  // a poll that finds no key; two in a row show the picture settled

// Works on its own copy: testing::run writes the results into the scenario it is given, so the
// caller's table entry stays as it was.
Scenario runJournaled(Scenario scenario) {
  // HOME is set and the other two, TMPDIR and XDG_STATE_HOME, are empty, which makes kState the
  // state directory. Rescue directories set by the caller are replaced here.
  scenario.settings.rescueDirectories = {kHome, "", ""};
  scenario.settings.processId = 77;
  testing::run(scenario);
  return scenario;
}

// The level that `keys` and Esc save.
LevelValues levelOf(std::vector<Text> keys) {
  // Esc goes onto a copy, so a shared list such as kWall can be passed again and again.
  keys.emplace_back(keys::escape);
  const Scenario saved = runJournaled({.keys = keys});
  LevelValues level{};
  testing::MemoryFileSystem files;
  // The dereference needs a level file to exist after the run; the Esc appended above is what
  // saves one.
  files.files[kLevel] = *saved.levelFileAfter;
  loadLevel(files, level);
  return level;
}

// Gives nullopt both for a journal that is gone and for one without a whole record, so a test that
// cares which it was must look at filesAfter as well.
std::optional<JournalRecord> recordIn(const Scenario& ending) {
  const auto journal = ending.filesAfter.find(kJournal);
  if (journal == ending.filesAfter.end()) return std::nullopt;
  return lastWholeRecord(journal->second);
}

// A journal left by an editor that is gone, its last record holding `level`.
std::string leftBehind(const LevelValues& level) {
  // Process 4242, started at 04:30:00 UTC on 21 December 2026. The record below is 60 seconds
  // later, 04:31:00, and that is the time the expected messages quote.
  std::string journal = journalHeader({4242, 1797827400});
  std::string record;
  putJournalRecord({3, 1797827460, level}, record);
  // Overwrites as many bytes as the record has, so the journal keeps its length.
  // std::string::replace throws when the position lies past the end, so the text from
  // journalHeader must already reach the place of record 3.
  journal.replace(journalRecordOffset(3), record.size(), record);
  return journal;
}

// The edit that the left-behind journals hold. Its saved text equals kEdited further down, which
// lets the Recover tests compare the two.
const std::vector<Text> kWall = {"n", kRight, " "};

TEST(Journal, WrittenWhenIdleWithTheLevelChangedSinceTheLastRecord) {
  // Idle before the edit, twice after it, and again after the dot: two records.
  const std::vector<Text> keys = {"n",      kNothing, kNothing, kRight, " ",      kNothing,
                                  kNothing, kNothing, kNothing, "s",    kNothing, kNothing};
  // SIGUSR1 ends the run without a rescue or a save, so the journal is still there to be read.
  const Scenario ending = runJournaled({.keys = keys, .signalAtEnd = SIGUSR1});
  const std::optional<JournalRecord> record = recordIn(ending);
  ASSERT_TRUE(record) << "a signal that rescues nothing leaves the journal to the next start";
  EXPECT_EQ(record->sequence, 2U);
  // The dot typed after the first record is in the level, so the record found is the later of the
  // two.
  EXPECT_EQ(record->level, levelOf({"n", kRight, " ", "s"}));

  const Scenario busy =
      runJournaled({.keys = {"n", kRight, " ", kRight, "s"}, .signalAtEnd = SIGUSR1});
  EXPECT_FALSE(busy.filesAfter.contains(kJournal)) << "never idle, so never written";
}

// A disk that took the journal and then filled up: the journal moves to the state directory
// with the level as it stands, once; when that one fails too, the end says so.
TEST(Journal, MovesToTheStateDirectoryWhenItsDiskTakesNoRecord) {
  const std::string inState = kState + "/" + stateJournalNameFor(kLevel);
  // Two idle spells, each after an edit. The first runs into the refusal beside the level; the
  // second comes after the move.
  const std::vector<Text> keys = {"n",    kRight, " ",      kNothing, kNothing,
                                  kRight, "s",    kNothing, kNothing};
  const LevelValues edited = levelOf({"n", kRight, " ", kRight, "s"});
  const Scenario moved =
      runJournaled({.keys = keys, .signalAtEnd = SIGUSR1, .refusingRecords = {"."}});
  EXPECT_FALSE(moved.filesAfter.contains(kJournal));
  ASSERT_TRUE(moved.filesAfter.contains(inState));
  const std::optional<JournalRecord> record = lastWholeRecord(moved.filesAfter.at(inState));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->level, edited);
  // Two idle spells end at sequence 2, so the refused attempt uses up no number, and the level
  // with the dot shows that the moved journal goes on taking records.
  EXPECT_EQ(record->sequence, 2U);
  EXPECT_EQ(moved.errors, "");

  const Scenario lost =
      runJournaled({.keys = keys, .signalAtEnd = SIGUSR1, .refusingRecords = {".", kState}});
  // With both places refusing, neither file may stay behind, since a journal without the latest
  // edits would mislead the next start. The message names the second place, where the journal was
  // last kept.
  EXPECT_FALSE(lost.filesAfter.contains(kJournal));
  EXPECT_FALSE(lost.filesAfter.contains(inState));
  EXPECT_EQ(lost.said, "torvik: cannot keep a journal of " + inState +
                           ": No space left on device (Disk full in module TORVIK   at "
                           "address 0004:0017); edits made since then were not journaled\n");
}

// Once the level is safe in level.map or in a rescue, the journal must go, or the next start would
// offer the same edits again. The unedited case ends on SIGUSR1, which rescues nothing, and still
// leaves no journal because there was nothing to record.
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
    // No Esc is added here, so the case that saves lists its own; an empty signal lets the keys
    // run to their end.
    const Scenario ending = runJournaled({.keys = keys, .signalAtEnd = signal});
    EXPECT_FALSE(ending.filesAfter.contains(kJournal));
  }
}

// The run types N and ends on SIGUSR1, so it changes no level itself and the files afterwards show
// just what the start did with the journal.
TEST(Journal, ALeftBehindJournalIsRescuedAndSaidOnceAfterTheEnd) {
  const LevelValues edited = levelOf(kWall);
  const std::string old = testing::savedText(levelOf({"n", "e"}));
  const Scenario ending =
      runJournaled({.keys = {"n"},
                    .signalAtEnd = SIGUSR1,
                    .filesBefore = {{kLevel, old}, {kJournal, leftBehind(edited)}}});
  // Comparing the whole set of files proves three things at once: level.map is untouched, the
  // edits are in level.map.save, and the journal is gone.
  EXPECT_EQ(ending.filesAfter,
            (Files{{kLevel, old}, {kLevel + ".save", testing::savedText(edited)}}));
  const std::string line =
      "torvik: the edits of an editor of level.map that ended without saving, as they stood at "
      "2026-12-21 04:31:00 UTC, are kept in level.map.save; `torvik --recover` goes on with "
      "them\n";
  EXPECT_EQ(ending.said, line);
  EXPECT_EQ(ending.giveBacksAtFirstError, 1) << "said once the terminal is given back";
}

// Covers two kinds of journal. One with no whole record is removed, with a word only if a written
// record was damaged; one that belongs to another user or is no journal at all must stay byte for
// byte.
TEST(Journal, NothingButAWholeJournalOfTheUsersOwnIsReplayed) {
  std::string torn = leftBehind(levelOf(kWall));
  // Flips one bit 100 bytes into record 3. The header stays intact, so the file still counts as a
  // journal but its single record does not.
  torn[journalRecordOffset(3) + 100] ^= 1;
  const std::string said = "torvik: " + kJournal + " held no whole record and was removed\n";
  // A power cut may leave a journal made just before it with nothing, or zeros, in it; an
  // editor that ended before its first record leaves the header alone. Only a record that
  // was written and lost is worth a word.
  const struct {
    const char* name;
    std::string journal;
    std::string errors;
  } empties[] = {
      {"torn", torn, said},
      {"nothing", "", ""},
      {"zeros", std::string(kJournalSize, '\0'), ""},
      {"no record written", journalHeader({4242, 1797827400}), ""},
  };
  for (const auto& [name, journal, errors] : empties) {
    SCOPED_TRACE(name);
    const Scenario emptyRun =
        runJournaled({.keys = {"n"}, .signalAtEnd = SIGUSR1, .filesBefore = {{kJournal, journal}}});
    EXPECT_TRUE(emptyRun.filesAfter.empty()) << "no whole record: nothing to keep";
    EXPECT_EQ(emptyRun.said, errors);
  }

  const struct {
    const char* name;
    Scenario scenario;
  } others[] = {
      {"another user's", {.filesBefore = {{kJournal, "theirs"}}, .foreignFiles = {kJournal}}},
      {"not a journal", {.filesBefore = {{kJournal, std::string(9000, 'x')}}}},
  };
  // Taken by value, not by reference, because the keys and the signal are filled in on the copy.
  for (auto [name, scenario] : others) {
    SCOPED_TRACE(name);
    scenario.keys = {"n"};
    scenario.signalAtEnd = SIGUSR1;
    const Files before = scenario.filesBefore;
    const Scenario ending = runJournaled(scenario);
    EXPECT_EQ(ending.filesAfter.at(kJournal), before.at(kJournal));
    // Content that is not accepted as a journal must not turn up as a rescue either.
    EXPECT_FALSE(ending.filesAfter.contains(kLevel + ".save"));
    EXPECT_TRUE(ending.errors.starts_with("torvik: " + kJournal + " is left alone"))
        << ending.errors;
  }
}

// Each case already holds the journal's level somewhere, and the start has to find it by content.
// A matching name is not enough: where level.map.save holds an older level, the search must go on
// to level.map.save.1.
TEST(Journal, ALevelKeptAlreadyIsNotKeptAgain) {
  const LevelValues edited = levelOf(kWall);
  const std::string old = testing::savedText(levelOf({"n", "e"}));
  const std::string keptText = testing::savedText(edited);
  // Named after the record's time, as the rescue made of it was.
  const std::string inState = kState + "/level.map.20261221-043100.save";
  // The newline is added after `place`, so the hint has to be passed in as part of `place`. The
  // case in the state directory goes without it.
  const auto saidOnce = [](const std::string& place) {
    return "torvik: the edits of an editor of level.map that ended without saving, as they "
           "stood at 2026-12-21 04:31:00 UTC, are kept in " +
           place + "\n";
  };
  const std::string hint = "; `torvik --recover` goes on with them";
  const struct {
    const char* name;
    Files before;
    std::set<std::string, std::less<>> refusing;
    std::string errors;
  } cases[] = {
      {"saved: the level file holds it", {{kLevel, keptText}}, {}, ""},
      {"rescued beside the level file",
       {{kLevel, old}, {kLevel + ".save", keptText}},
       {},
       saidOnce("level.map.save" + hint)},
      {"rescued after an older rescue",
       {{kLevel, old}, {kLevel + ".save", old}, {kLevel + ".save.1", keptText}},
       {},
       saidOnce("level.map.save.1" + hint)},
      {"rescued in the state directory",
       {{kLevel, old}, {inState, keptText}},
       {"."},
       saidOnce(inState)},
  };
  for (const auto& [name, before, refusing, errors] : cases) {
    SCOPED_TRACE(name);
    // The journal goes into a copy, so `before` can serve as the expected result: the same files
    // without the journal.
    Files withJournal = before;
    withJournal[kJournal] = leftBehind(edited);
    const Scenario ending = runJournaled({.keys = {"n"},
                                          .signalAtEnd = SIGUSR1,
                                          .filesBefore = withJournal,
                                          .refusingDirectories = refusing});
    EXPECT_EQ(ending.filesAfter, before) << "the journal goes, and no copy is made";
    EXPECT_EQ(ending.said, errors);
  }
}

// Each mark is a file named editing. plus an identity. Marks whose editor is gone are removed,
// even the one for the very file being opened, while one held by a live editor stays.
TEST(Journal, MarksOfEditorsThatAreGoneAreRemoved) {
  const std::string header = journalHeader({4242, 1797827400});
  const std::string gone = kState + "/editing.8-1";
  const std::string own = kState + "/editing.8-99";  // the level file's, left by a SIGKILL
  const std::string live = kState + "/editing.8-2";
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "on a terminal" : "redirected");
    testing::ScriptedDevice device;
    device.keys = {Text("n"), Text(keys::escape)};
    testing::MemoryFileSystem files;
    files.files = {{gone, header}, {own, header}, {kLevel, "x"}};
    // Gives level.map the identity 8-99, which makes editing.8-99 the mark of this file and the
    // other two marks of other files.
    files.identities = {{kLevel, "8-99"}};
    files.heldByOthers = {{live, header}};
    testing::StringSink output;
    // A null output stands for the terminal, a sink for redirected output. The cleaning must
    // happen in both.
    Console console{{device, terminal ? nullptr : &output, nullptr, nullptr}};
    // The same level file, directories and process number that runJournaled would set.
    runProgram(console, files, {kLevel, {kHome, "", ""}, 77});
    EXPECT_FALSE(files.files.contains(gone));
    EXPECT_FALSE(files.files.contains(own));
    EXPECT_TRUE(files.heldByOthers.contains(live)) << "a live editor's mark stays";
  }
}

// A live editor is found by any of three signs: a held journal beside the level, a held journal in
// the state directory, or a held mark. The mark goes by the file's identity, so it works when the
// other editor opened the file under another name.
TEST(Journal, AnotherEditorRefusesTheRunBeforeTheTerminal) {
  const std::string header = journalHeader({4242, 1797827400});
  // The process number and the time come from the header of the held file, so the words are the
  // same for all three signs.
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
    // The keys would place a wall and save it, so a run that wrongly went on would show up in the
    // files.
    scenario.keys = {"n", kRight, " ", Text(keys::escape)};
    const Files before = scenario.filesBefore;
    const Scenario ending = runJournaled(scenario);
    EXPECT_EQ(ending.exitStatus, 1);
    // The refusal must come before the terminal is taken over, so the screen is left as it was.
    EXPECT_EQ(ending.takeOvers, 0);
    EXPECT_EQ(ending.said, words);
    EXPECT_EQ(ending.filesAfter, before);
  }
}

// The same edit and idle polls that make a journal on a terminal must leave no file at all when
// the output is redirected.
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
  // The run does not even reach an idle moment, which is the point where a record would be
  // written.
  EXPECT_EQ(device.idleMoments, 0);
}

// A run of `torvik --recover`.
Scenario recovered(std::vector<Text> keys, Files before) {
  Scenario scenario{.keys = std::move(keys), .filesBefore = std::move(before)};
  // Set before runJournaled, which replaces the directories and the process number but leaves this
  // flag alone.
  scenario.settings.recover = true;
  return runJournaled(scenario);
}

std::string textOf(const std::vector<Text>& keys) {
  return testing::savedText(levelOf(keys));
}

// These three run the editor while the program's constants are being initialised. Constants in one
// file are initialised from top to bottom, so kLevel and kHome, which those runs read, must stay
// above them.
const std::string kOld = textOf({"n", "e"});
const std::string kEdited = textOf({"n", kRight, " "});
const std::string kNewer = textOf({"n", kRight, "s"});

// J takes the recovered edits and Esc saves them, after which their source has to go or it would
// be offered again. Among several rescues the highest number counts as the newest:
// level.map.save.1 is loaded and removed, while level.map.save stays, whatever the name kNewer
// suggests.
TEST(Recover, JLoadsTheEditsAndEscSavesThemAndRemovesTheirSource) {
  const struct {
    const char* name;
    Files before;
    Files after;  // beside level.map and level.map~
  } cases[] = {
      {"a journal left behind", {{kJournal, leftBehind(levelOf(kWall))}}, {}},
      {"the rescue made of one", {{kLevel + ".save", kEdited}}, {}},
      {"the newest of the rescues",
       {{kLevel + ".save", kNewer}, {kLevel + ".save.1", kEdited}},
       {{kLevel + ".save", kNewer}}},
  };
  for (const auto& [name, before, after] : cases) {
    SCOPED_TRACE(name);
    Files files = before;
    files[kLevel] = kOld;
    const Scenario ending = recovered({"j", Text(keys::escape)}, files);
    EXPECT_EQ(ending.exitStatus, 0);
    Files expected = after;
    // The saved level is the recovered one, and the level it replaced moves to level.map~.
    expected[kLevel] = kEdited;
    expected[kLevel + "~"] = kOld;
    EXPECT_EQ(ending.filesAfter, expected);
    EXPECT_EQ(ending.errors, "torvik: the previous level.map is kept in level.map~\n");
  }
}

// Until recovered edits are saved to level.map, their rescue must survive. N saves an empty level
// instead, and J followed by the end of the input saves nothing; both leave level.map.save as it
// was.
TEST(Recover, EditsThatAreNotSavedStayAndAreSaid) {
  const std::string stay =
      "torvik: the recovered edits stay in level.map.save; `torvik --recover` goes on with "
      "them\n";
  const struct {
    const char* name;
    std::vector<Text> keys;
    Files changed;  // what the run leaves beside the rescue
  } cases[] = {
      {"N, then Esc", {"N", Text(keys::escape)}, {{kLevel, textOf({"n"})}, {kLevel + "~", kOld}}},
      {"J, and the input ends", {"j", kRight}, {{kLevel, kOld}}},
  };
  for (const auto& [name, keys, changed] : cases) {
    SCOPED_TRACE(name);
    const Scenario ending = recovered(keys, {{kLevel, kOld}, {kLevel + ".save", kEdited}});
    Files expected = changed;
    expected[kLevel + ".save"] = kEdited;
    EXPECT_EQ(ending.filesAfter, expected);
    // Compares the end of the text, as a run that replaces level.map may report the kept previous
    // level first.
    EXPECT_TRUE(ending.said.ends_with(stay)) << ending.errors;
  }
}

// With nothing to recover, the run ends with status 1 and leaves the screen alone, so J and Esc
// are not acted on.
TEST(Recover, WithoutEditsToGoOnWithItEndsBeforeTheTerminal) {
  // A journal of the level that the level file holds already is no edits either.
  const Files journalOfTheSaved = {{kLevel, kEdited}, {kJournal, leftBehind(levelOf(kWall))}};
  for (const Files& before : {Files{{kLevel, kOld}}, journalOfTheSaved}) {
    const Scenario ending = recovered({"j", Text(keys::escape)}, before);
    EXPECT_EQ(ending.exitStatus, 1);
    EXPECT_EQ(ending.takeOvers, 0);
    EXPECT_EQ(ending.said,
              "torvik: cannot recover level.map: no edits of an editor that ended without saving "
              "are left of it (File not found in module TORVIK   at address 0004:0020)\n");
    // In the second case this also shows that the journal is removed, since its level is in
    // level.map already.
    EXPECT_EQ(ending.filesAfter, (Files{{kLevel, before.at(kLevel)}}));
  }
}

}  // namespace
}  // namespace torvik
