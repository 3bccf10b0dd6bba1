/*
 * Checks a run with settings.recover set, from leftover edits to the files and words at its end.
 * levelOf and textOf run the editor to get the expected levels, leftBehind builds a dead editor's
 * journal, and recovered puts those files before a fresh run. The three tests follow the edits
 * when they are saved, when they are not, and when there are none.
 */
#include "editor/recovery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "levelfile/journal_format.hpp"
#include "levelfile/level_file.hpp"
#include "support/memory_files.hpp"
#include "support/scenario.hpp"

namespace torvik {
namespace {

using testing::Files;
using testing::kEsc;
using testing::kRight;
using testing::Scenario;

const std::string kLevel(kLevelFileName);
const std::string kJournal = "./.level.map.torvik-journal";
const std::string kHome = "/home/user";

LevelValues levelOf(const std::vector<Text>& keys) {
  Scenario scenario{.keys = keys};
  // Esc makes the run save, which the dereference of levelFileAfter below depends on.
  scenario.keys.push_back(kEsc);
  testing::run(scenario);
  testing::MemoryFileSystem files;
  files.files[kLevel] = *scenario.levelFileAfter;
  LevelValues level{};
  loadLevel(files, level);
  return level;
}

std::string textOf(const std::vector<Text>& keys) {
  return testing::savedText(levelOf(keys));
}

std::string leftBehind(const LevelValues& level) {
  std::string journal = journalHeader({4242, 1797827400});
  std::string record;
  // The journal's first record, dated a minute after the start of process 4242.
  putJournalRecord({1, 1797827460, level}, record);
  // Replaces bytes already in the text, so the journal keeps its length; the header's text must
  // reach at least to record 1.
  journal.replace(journalRecordOffset(1), record.size(), record);
  return journal;
}

Scenario recovered(std::vector<Text> keys, Files before) {
  Scenario scenario{.keys = std::move(keys), .filesBefore = std::move(before)};
  // Without a TMPDIR or XDG_STATE_HOME, the places to search follow from HOME and do not depend on
  // the machine that runs the test.
  scenario.settings.rescueDirectories = {kHome, "", ""};
  scenario.settings.recover = true;
  testing::run(scenario);
  return scenario;
}

// Initialised by running the editor, so kLevel, which levelOf reads, has to stay above.
const std::string kOld = textOf({"n", "e"});
const std::string kEdited = textOf({"n", kRight, " "});
const std::string kNewer = textOf({"n", kRight, "s"});

// The source goes once its edits are in level.map. In the last case level.map.save.1 is the newest
// and is used up, while level.map.save, holding kNewer, stays.
TEST(Recover, JLoadsTheEditsAndEscSavesThemAndRemovesTheirSource) {
  const struct {
    const char* name;
    Files before;
    Files after;  // beside level.map and level.map~
  } cases[] = {
      {"a journal left behind", {{kJournal, leftBehind(levelOf({"n", kRight, " "}))}}, {}},
      {"the rescue made of one", {{kLevel + ".save", kEdited}}, {}},
      {"the newest of the rescues",
       {{kLevel + ".save", kNewer}, {kLevel + ".save.1", kEdited}},
       {{kLevel + ".save", kNewer}}},
  };
  for (const auto& [name, before, after] : cases) {
    SCOPED_TRACE(name);
    Files files = before;
    // Each case starts with an older level.map, so the save has a previous level to keep in
    // level.map~.
    files[kLevel] = kOld;
    const Scenario ending = recovered({"j", kEsc}, files);
    EXPECT_EQ(ending.exitStatus, 0);
    Files expected = after;
    expected[kLevel] = kEdited;
    expected[kLevel + "~"] = kOld;
    EXPECT_EQ(ending.filesAfter, expected);
    EXPECT_EQ(ending.errors, "torvik: the previous level.map is kept in level.map~\n");
  }
}

// Declining the edits with N, or taking them with J and not saving, must not cost the user the
// rescue.
TEST(Recover, EditsThatAreNotSavedStayAndAreSaid) {
  const std::string stay =
      "torvik: the recovered edits stay in level.map.save; `torvik --recover` goes on with "
      "them\n";
  const struct {
    const char* name;
    std::vector<Text> keys;
    Files changed;  // what the run leaves beside the rescue
  } cases[] = {
      {"N, then Esc", {"N", kEsc}, {{kLevel, textOf({"n"})}, {kLevel + "~", kOld}}},
      {"J, and the input ends", {"j", kRight}, {{kLevel, kOld}}},
  };
  for (const auto& [name, keys, changed] : cases) {
    SCOPED_TRACE(name);
    const Scenario ending = recovered(keys, {{kLevel, kOld}, {kLevel + ".save", kEdited}});
    Files expected = changed;
    expected[kLevel + ".save"] = kEdited;
    EXPECT_EQ(ending.filesAfter, expected);
    EXPECT_TRUE(ending.errors.ends_with(stay)) << ending.errors;
  }
}

// Both starts end with status 1 before the terminal is taken over: one has no leftovers, the other
// a journal that matches level.map.
TEST(Recover, WithoutEditsToGoOnWithItEndsBeforeTheTerminal) {
  // A journal of the level that the level file holds already is no edits either.
  const Files journalOfTheSaved = {{kLevel, kEdited},
                                   {kJournal, leftBehind(levelOf({"n", kRight, " "}))}};
  for (const Files& before : {Files{{kLevel, kOld}}, journalOfTheSaved}) {
    const Scenario ending = recovered({"j", kEsc}, before);
    EXPECT_EQ(ending.exitStatus, 1);
    EXPECT_EQ(ending.takeOvers, 0);
    EXPECT_EQ(ending.errors,
              "torvik: cannot recover level.map: no edits of an editor that ended without saving "
              "are left of it (File not found in module TORVIK   at address 0004:0020)\n");
    // Only level.map remains, so the useless journal has been removed as well.
    EXPECT_EQ(ending.filesAfter, (Files{{kLevel, before.at(kLevel)}}));
  }
}

}  // namespace
}  // namespace torvik
