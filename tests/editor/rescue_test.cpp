/*
 * Checks where an unsaved level goes when the editor is ended by a signal or cannot save: beside
 * the level file first, then the user's state directory, then a new private directory under TMPDIR
 * or /tmp. Tests of the whole editor go through runEditor and compare files, exit status and
 * messages. Tests of the choice of place and name call rescueLevel through rescued, with a fixed
 * time, so that stamped names can be compared in full. savedBy supplies expected contents by
 * letting an ordinary run save the same keys.
 */
#include "editor/rescue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/program.hpp"
#include "runtime/fatal_report.hpp"
#include "support/fakes.hpp"
#include "support/memory_files.hpp"
#include "support/scenario.hpp"

namespace torvik {
namespace {

using testing::Files;
using testing::kEsc;
using testing::kRight;
using testing::savedText;
using testing::Scenario;
using testing::typed;

const std::string kLevel(kLevelFileName);
const std::string kHome = "/home/user";

// Runs `scenario` with rescues going to `directories`; without a signal, Esc after the keys
// saves and ends the run.
Scenario runEditor(Scenario scenario, const RescueDirectories& directories = {kHome, "", ""}) {
  if (!scenario.signalAtEnd) scenario.keys.emplace_back(keys::escape);
  // Replaces any directories in the scenario's own settings, so a test that wants others must pass
  // them as the second argument.
  scenario.settings.rescueDirectories = directories;
  testing::run(scenario);
  return scenario;
}

// What the save at Esc writes after `keys`.
std::string savedBy(const std::vector<Text>& keys, const Files& filesBefore = {}) {
  // The earlier files matter when the keys begin with J, which loads level.map; at() throws if the
  // run saved nothing.
  return runEditor({.keys = keys, .filesBefore = filesBefore}).filesAfter.at(kLevel);
}

const std::vector<Text> kEdits = {"n", kRight, " ", kRight, "s"};
// Needs a run of the editor during initialisation, so kLevel and kHome must stay above it.
const std::string kOldLevel = savedBy({"n", kRight, "e"});

// The edits start from the loaded level, so the expected rescue is what Esc would have saved from
// the same start. level.map must keep its old text, as the user did not ask for a save.
TEST(Rescue, EndingSignalsKeepTheEditsAndLeaveTheLevelFile) {
  const std::vector<Text> edits = {"j", kRight, " ", kRight, "s"};
  const std::string edited = savedBy(edits, {{kLevel, kOldLevel}});
  for (const auto& [number, name] : {std::pair{SIGHUP, "SIGHUP"}, std::pair{SIGTERM, "SIGTERM"},
                                     std::pair{SIGINT, "SIGINT"}, std::pair{SIGQUIT, "SIGQUIT"}}) {
    SCOPED_TRACE(name);
    const Scenario ending =
        runEditor({.keys = edits, .signalAtEnd = number, .filesBefore = {{kLevel, kOldLevel}}});
    // The shell's convention for an end by signal: SIGTERM, number 15, gives 143.
    EXPECT_EQ(ending.exitStatus, 128 + number);
    EXPECT_EQ(ending.filesAfter, (Files{{kLevel, kOldLevel}, {kLevel + ".save", edited}}));
    EXPECT_EQ(ending.errors, std::string("torvik: ended by ") + name +
                                 "; the unsaved level is kept in level.map.save\n");
    // The message must come after the terminal is given back once, or it would be lost with the
    // editor's screen.
    EXPECT_EQ(ending.giveBacksAtFirstError, 1);
  }
}

TEST(Rescue, OtherSignalsEndTheEditorWithoutARescue) {
  const Scenario ending = runEditor({.keys = kEdits, .signalAtEnd = SIGUSR1});
  EXPECT_EQ(ending.exitStatus, 128 + SIGUSR1);
  // kEdits has no idle poll, so there is no journal to be left either.
  EXPECT_TRUE(ending.filesAfter.empty());
  EXPECT_EQ(ending.errors, "");
}

// What counts is whether the level differs from the one the session began with, not whether a key
// was pressed or level.map holds something else. An empty level begun with N differs from
// kOldLevel and is still not kept, and a wall that was erased again leaves no difference.
TEST(Rescue, NothingIsKeptWhenTheLevelIsAsItStarted) {
  const struct {
    const char* name;
    std::vector<Text> keys;
  } cases[] = {
      {"at the question", {}},
      {"an empty level, not edited", {"n", kRight, kRight}},
      {"a wall placed and erased again", {"n", " ", "d"}},
      {"a loaded level, not edited", {"j", kRight}},
  };
  for (const auto& [name, keys] : cases) {
    SCOPED_TRACE(name);
    const Scenario ending =
        runEditor({.keys = keys, .signalAtEnd = SIGTERM, .filesBefore = {{kLevel, kOldLevel}}});
    EXPECT_EQ(ending.exitStatus, 128 + SIGTERM);
    EXPECT_EQ(ending.filesAfter, (Files{{kLevel, kOldLevel}}));
    EXPECT_EQ(ending.errors, "");
  }
}

// The first free name is taken: with .save and .save.1 in use, the rescue goes to .save.2.
TEST(Rescue, NamesThatAreTakenAreNeverWrittenOver) {
  const Files taken = {{kLevel + ".save", "a"}, {kLevel + ".save.1", "b"}};
  const Scenario ending = runEditor({.keys = kEdits, .signalAtEnd = SIGHUP, .filesBefore = taken});
  Files expected = taken;
  expected[kLevel + ".save.2"] = savedBy(kEdits);
  EXPECT_EQ(ending.filesAfter, expected);
  EXPECT_EQ(ending.errors,
            "torvik: ended by SIGHUP; the unsaved level is kept in level.map.save.2\n");
}

// 04:30:00 UTC on 21 December 2026.
const auto kRescueTime = std::chrono::system_clock::time_point(std::chrono::seconds(1797827400));
// The level file's name and kRescueTime in UTC; the tests add .save, or a number and .save, behind
// it.
const std::string kStamped = "level.map.20261221-043000";

// Keeps the file system with the outcome, so a test can look at the files after the rescue. Both
// are filled in place, without moving the file system.
struct Rescued {
  RescueOutcome outcome;
  testing::MemoryFileSystem files;
};

// rescueLevel on files in memory, at kRescueTime.
std::unique_ptr<Rescued> rescued(const RescueDirectories& directories,
                                 std::set<std::string, std::less<>> refusing = {},
                                 Files before = {}, std::string_view levelFile = kLevel) {
  auto result = std::make_unique<Rescued>();
  result->files.files = std::move(before);
  result->files.refusingDirectories = std::move(refusing);
  // The third argument is an empty level, which is why savedText({}) is the content expected
  // later.
  result->outcome = rescueLevel(result->files, levelFile, {}, directories, kRescueTime);
  return result;
}

std::vector<std::string> namesOf(const Files& files) {
  std::vector<std::string> names;
  for (const auto& entry : files) names.push_back(entry.first);
  return names;
}

// Keeps the order of the refusals, which is the order in which the places were tried.
std::vector<std::string> refusalWords(const RescueOutcome& outcome) {
  std::vector<std::string> words;
  for (const FatalError& refusal : outcome.refusals) words.push_back(plainWords(refusal));
  return words;
}

// A level file without a directory lies in ".", so refusing "." passes the rescue on. The
// directories are HOME, TMPDIR and XDG_STATE_HOME in that order; a TMPDIR that is set is not used
// while the state directory works.
TEST(Rescue, ARefusingDirectoryPassesItToTheUsersStateDirectory) {
  const struct {
    const char* name;
    RescueDirectories directories;
    std::string keptIn;
  } cases[] = {
      {"XDG_STATE_HOME", {kHome, "/scratch", "/state"}, "/state/torvik/" + kStamped + ".save"},
      {"the default under HOME",
       {kHome, "", ""},
       kHome + "/.local/state/torvik/" + kStamped + ".save"},
      {"a relative XDG_STATE_HOME counts as unset",
       {kHome + "/", "", "state"},
       kHome + "/.local/state/torvik/" + kStamped + ".save"},
  };
  for (const auto& [name, directories, keptIn] : cases) {
    SCOPED_TRACE(name);
    const auto result = rescued(directories, {"."});
    EXPECT_EQ(result->outcome.path, keptIn);
    EXPECT_EQ(namesOf(result->files.files), std::vector<std::string>{keptIn});
    EXPECT_EQ(result->files.files[keptIn], savedText({}));
    // The rescue may hold work that others should not read, so it must be written as a private
    // file.
    EXPECT_EQ(result->files.privateWrites.size(), 1U) << "not as a file for the user alone";
    EXPECT_EQ(refusalWords(result->outcome),
              std::vector<std::string>{
                  "torvik: tried to keep the unsaved level in level.map.save: No space "
                  "left on device (Disk full in module TORVIK   at address "
                  "0004:0013)"});
  }
}

// The last resort. The first case must refuse the state directory too; the others have no HOME, so
// there is no state directory to try. A relative TMPDIR is passed over, and one that refuses gives
// way to /tmp.
TEST(Rescue, WithoutAStateDirectoryANewPrivateOneUnderTmpServes) {
  const struct {
    const char* name;
    RescueDirectories directories;
    std::set<std::string, std::less<>> refusing;
    std::string keptIn;
  } cases[] = {
      {"TMPDIR",
       {kHome, "/scratch", ""},
       {".", kHome + "/.local/state/torvik"},
       "/scratch/private-1/" + kStamped + ".save"},
      {"/tmp, without HOME and TMPDIR",
       {"", "", ""},
       {"."},
       "/tmp/private-1/" + kStamped + ".save"},
      {"/tmp for a relative TMPDIR",
       {"", "scratch", ""},
       {"."},
       "/tmp/private-1/" + kStamped + ".save"},
      {"/tmp when TMPDIR refuses",
       {"", "/nonexistent", ""},
       {".", "/nonexistent"},
       "/tmp/private-1/" + kStamped + ".save"},
  };
  for (const auto& [name, directories, refusing, keptIn] : cases) {
    SCOPED_TRACE(name);
    const auto result = rescued(directories, refusing);
    EXPECT_EQ(result->outcome.path, keptIn);
    EXPECT_EQ(namesOf(result->files.files), std::vector<std::string>{keptIn});
    // Here it is the directory that must be private: cutting at the last slash gives
    // /tmp/private-1, for example.
    EXPECT_TRUE(result->files.privateWrites.contains(keptIn.substr(0, keptIn.rfind('/'))));
  }
}

TEST(Rescue, TakenNamesAreSkippedInEveryPlace) {
  // A neighbour who fills a shared directory with the names beside the level stops nothing.
  Files taken;
  taken[kLevel + ".save"] = "theirs";
  // With the plain .save this makes 1000 taken names, all that the search beside the level will
  // try.
  for (int number = 1; number <= 999; ++number) {
    taken[kLevel + ".save." + std::to_string(number)] = "theirs";
  }
  const std::string state = kHome + "/.local/state/torvik/";
  taken[state + kStamped + ".save"] = "an earlier rescue";
  taken[state + kStamped + ".1.save"] = "another";
  const auto result = rescued({kHome, "", ""}, {}, taken);
  // In the state directory the number stands before .save, not after it as beside the level. The
  // plain name and number 1 are taken, so number 2 is used.
  EXPECT_EQ(result->outcome.path, state + kStamped + ".2.save");
  // One file more than before, and the loop below shows that none of the old ones changed.
  EXPECT_EQ(result->files.files.size(), taken.size() + 1);
  for (const auto& [name, content] : taken) EXPECT_EQ(result->files.files[name], content) << name;
  EXPECT_EQ(refusalWords(result->outcome),
            std::vector<std::string>{
                "torvik: tried to keep the unsaved level in level.map.save: every name "
                "up to number 999 is taken (Too many files in module TORVIK   at address "
                "0004:0015)"});
}

// A level file's name may be as long as a directory takes: the rescue's name is then cut to
// fit, keeping the start of the level file's name.
TEST(Rescue, LongNamesAreCutToFit) {
  // 16 characters, which the sums below count on.
  const std::string stamp = ".20261221-043000";
  for (const std::size_t length : {240U, 250U, 255U}) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    const std::string level(length, 'n');
    const auto beside = rescued({kHome, "", ""}, {}, {}, "maps/" + level);
    // A name may have 255 bytes and .save takes 5, leaving 250. The 240 and 250 byte names stay
    // whole; the 255 byte one loses its last 5.
    EXPECT_EQ(beside->outcome.path, "maps/" + level.substr(0, 250) + ".save");

    const std::string state = kHome + "/.local/state/torvik/";
    // In the state directory the stamp and .save leave 255 - 16 - 5 = 234 bytes of the level's
    // name. That name is taken here, to force a number.
    Files taken = {{state + level.substr(0, 255 - stamp.size() - 5) + stamp + ".save", "a"}};
    const auto elsewhere = rescued({kHome, "", ""}, {"maps"}, taken, "maps/" + level);
    // The ending .1.save is two bytes longer, so the cut has to be worked out again for the
    // numbered name: 255 - 16 - 7 = 232 bytes.
    EXPECT_EQ(elsewhere->outcome.path,
              state + level.substr(0, 255 - stamp.size() - 7) + stamp + ".1.save");
    EXPECT_EQ(elsewhere->outcome.refusals.size(), 1U);
  }
}

// A name is cut where a character begins, never inside one.
TEST(Rescue, CutNamesKeepWholeCharacters) {
  const std::string level = std::string(249, 'n') + "\xc3\xa9\xc3\xa9\xc3\xa9";  // 255 bytes
  const auto beside = rescued({kHome, "", ""}, {}, {}, level);
  // A cut at 250 bytes would keep the first byte of a two-byte character, so it moves back to 249
  // and the whole name has 254 bytes.
  EXPECT_EQ(beside->outcome.path, std::string(249, 'n') + ".save");
}

TEST(Rescue, EveryPlaceRefusingLosesTheLevel) {
  const Scenario ending =
      runEditor({.keys = kEdits,
                 .signalAtEnd = SIGTERM,
                 .refusingDirectories = {".", kHome + "/.local/state/torvik", "/tmp/private-1"}});
  EXPECT_TRUE(ending.filesAfter.empty());
  std::vector<std::string> lines;
  // Splits the text at the newlines; words after the last newline would not be counted.
  for (std::size_t start = 0, end; (end = ending.said.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(ending.said.substr(start, end - start));
  }
  // Stops the test here if lines are missing, as the checks below index into them.
  ASSERT_EQ(lines.size(), 5U) << ending.errors;
  const std::string full =
      "No space left on device (Disk full in module TORVIK   at address 0004:0013)";
  // Said last, with what the start found: no place takes a journal either.
  EXPECT_EQ(lines.back(), "torvik: cannot keep a journal of ./.level.map.torvik-journal: " + full +
                              "; the edits are kept only by the save at Esc");
  EXPECT_EQ(lines[0], "torvik: tried to keep the unsaved level in level.map.save: " + full);
  // runEditor passes no fixed time, so the stamp is unknown and the line is checked by its start
  // and its end.
  EXPECT_TRUE(lines[1].starts_with("torvik: tried to keep the unsaved level in " + kHome +
                                   "/.local/state/torvik/level.map."));
  EXPECT_TRUE(
      lines[2].starts_with("torvik: tried to keep the unsaved level in /tmp/private-1/level.map."));
  EXPECT_TRUE(lines[1].ends_with(full) && lines[2].ends_with(full));
  EXPECT_EQ(lines[3],
            "torvik: ended by SIGTERM; the unsaved level could be kept nowhere and is lost");
}

// Without a signal, runEditor adds Esc; that save is refused in ".", and the rescue has to go on
// to the state directory.
TEST(Rescue, AFailedSaveKeepsTheEditsAndEndsWithStatusOne) {
  const Scenario ending = runEditor(
      {.keys = kEdits, .filesBefore = {{kLevel, kOldLevel}}, .refusingDirectories = {"."}});
  EXPECT_EQ(ending.exitStatus, 1);
  ASSERT_EQ(ending.filesAfter.size(), 2U);
  // The first entry is taken to be the rescue: its path begins with a slash, which sorts before
  // the l of level.map.
  const auto& [keptIn, content] = *ending.filesAfter.begin();
  EXPECT_TRUE(keptIn.starts_with(kHome + "/.local/state/torvik/level.map.")) << keptIn;
  // kEdits begins with N, so the level does not depend on kOldLevel and savedBy needs no earlier
  // files.
  EXPECT_EQ(content, savedBy(kEdits));
  EXPECT_EQ(ending.filesAfter.at(kLevel), kOldLevel);
  const std::string refusal =
      ": No space left on device (Disk full in module TORVIK   at "
      "address 0004:0013)\n";
  // The order matters to the reader: the failed save, the place that refused, then where the level
  // is now.
  EXPECT_EQ(ending.said, "torvik: cannot save level.map" + refusal +
                             "torvik: tried to keep the unsaved level in level.map.save" + refusal +
                             "torvik: the unsaved level is kept in " + keptIn + "\n");
}

// With a directory in the level file's path, the rescue stays in that directory. In the state
// directory just the last part of the path, room.map, goes into the name.
TEST(Rescue, TheFileGivenIsRescuedBesideItself) {
  Scenario signalled{.keys = kEdits, .signalAtEnd = SIGHUP, .settings = {"maps/room.map", {}}};
  const Scenario ending = runEditor(signalled);
  EXPECT_EQ(ending.filesAfter, (Files{{"maps/room.map.save", savedBy(kEdits)}}));

  const auto elsewhere = rescued({kHome, "", ""}, {"maps"}, {}, "maps/room.map");
  EXPECT_EQ(elsewhere->outcome.path, kHome + "/.local/state/torvik/room.map.20261221-043000.save");
}

}  // namespace
}  // namespace torvik
