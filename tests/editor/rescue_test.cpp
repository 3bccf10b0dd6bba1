#include "editor/rescue.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/program.hpp"
#include "support/fakes.hpp"
#include "support/scenario.hpp"

namespace torvik {
namespace {

using testing::Files;
using testing::kEsc;
using testing::kRight;
using testing::Scenario;
using testing::typed;

const std::string kLevel(kLevelFileName);
const std::string kHome = "/home/user";

// Runs `scenario` with rescues going to `directories`; without a signal, Esc after the keys
// saves and ends the run.
Scenario runEditor(Scenario scenario, const RescueDirectories& directories = {kHome, ""}) {
  if (!scenario.signalAtEnd) scenario.keys.emplace_back(keys::escape);
  scenario.settings.rescueDirectories = directories;
  testing::run(scenario);
  return scenario;
}

// What the save at Esc writes after `keys`.
std::string savedBy(const std::vector<Text>& keys, const Files& filesBefore = {}) {
  return runEditor({.keys = keys, .filesBefore = filesBefore}).filesAfter.at(kLevel);
}

const std::vector<Text> kEdits = {"n", kRight, " ", kRight, "s"};
const std::string kOldLevel = savedBy({"n", kRight, "e"});

TEST(Rescue, EndingSignalsKeepTheEditsAndLeaveTheLevelFile) {
  const std::vector<Text> edits = {"j", kRight, " ", kRight, "s"};
  const std::string edited = savedBy(edits, {{kLevel, kOldLevel}});
  for (const auto& [number, name] : {std::pair{SIGHUP, "SIGHUP"}, std::pair{SIGTERM, "SIGTERM"},
                                     std::pair{SIGINT, "SIGINT"}, std::pair{SIGQUIT, "SIGQUIT"}}) {
    SCOPED_TRACE(name);
    const Scenario ending =
        runEditor({.keys = edits, .signalAtEnd = number, .filesBefore = {{kLevel, kOldLevel}}});
    EXPECT_EQ(ending.exitStatus, 128 + number);
    EXPECT_EQ(ending.filesAfter, (Files{{kLevel, kOldLevel}, {kLevel + ".save", edited}}));
    EXPECT_EQ(ending.errors, std::string("torvik: ended by ") + name +
                                 "; the unsaved level is kept in level.map.save\n");
    EXPECT_EQ(ending.giveBacksAtFirstError, 1);
  }
}

TEST(Rescue, OtherSignalsEndTheEditorWithoutARescue) {
  const Scenario ending = runEditor({.keys = kEdits, .signalAtEnd = SIGUSR1});
  EXPECT_EQ(ending.exitStatus, 128 + SIGUSR1);
  EXPECT_TRUE(ending.filesAfter.empty());
  EXPECT_EQ(ending.errors, "");
}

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

TEST(Rescue, NamesThatAreTakenAreNeverWrittenOver) {
  const Files taken = {{kLevel + ".save", "a"}, {kLevel + ".save.1", "b"}};
  const Scenario ending = runEditor({.keys = kEdits, .signalAtEnd = SIGHUP, .filesBefore = taken});
  Files expected = taken;
  expected[kLevel + ".save.2"] = savedBy(kEdits);
  EXPECT_EQ(ending.filesAfter, expected);
  EXPECT_EQ(ending.errors,
            "torvik: ended by SIGHUP; the unsaved level is kept in level.map.save.2\n");
}

TEST(Rescue, ARefusingDirectoryPassesItToHomeThenTmp) {
  const std::string refusal =
      "No space left on device (Disk full in module TORVIK   at address "
      "0004:0013)\n";
  const struct {
    const char* name;
    std::set<std::string, std::less<>> refusing;
    RescueDirectories directories;
    std::string keptIn;
    std::string errors;
  } cases[] = {
      {"home",
       {"."},
       {kHome, "/scratch"},
       kHome + "/level.map.save",
       "torvik: cannot save level.map.save: " + refusal},
      {"the temporary directory",
       {".", kHome},
       {kHome + "/", "/scratch"},
       "/scratch/level.map.save",
       "torvik: cannot save level.map.save: " + refusal + "torvik: cannot save " + kHome +
           "/level.map.save: " + refusal},
      {"/tmp, without HOME and TMPDIR",
       {"."},
       {"", ""},
       "/tmp/level.map.save",
       "torvik: cannot save level.map.save: " + refusal},
  };
  for (const auto& [name, refusing, directories, keptIn, errors] : cases) {
    SCOPED_TRACE(name);
    const Scenario ending = runEditor(
        {.keys = kEdits, .signalAtEnd = SIGTERM, .refusingDirectories = refusing}, directories);
    EXPECT_EQ(ending.filesAfter, (Files{{keptIn, savedBy(kEdits)}}));
    EXPECT_EQ(ending.errors,
              errors + "torvik: ended by SIGTERM; the unsaved level is kept in " + keptIn + "\n");
  }
}

TEST(Rescue, EveryDirectoryRefusingLosesTheLevel) {
  const Scenario ending = runEditor(
      {.keys = kEdits, .signalAtEnd = SIGTERM, .refusingDirectories = {".", kHome, "/tmp"}});
  EXPECT_TRUE(ending.filesAfter.empty());
  EXPECT_TRUE(ending.errors.ends_with(
      "/tmp/level.map.save: No space left on device (Disk full in module TORVIK   at address "
      "0004:0013)\ntorvik: ended by SIGTERM; the unsaved level could be kept nowhere and is "
      "lost\n"));
}

TEST(Rescue, AFailedSaveKeepsTheEditsAndEndsWithStatusOne) {
  const Scenario ending = runEditor(
      {.keys = kEdits, .filesBefore = {{kLevel, kOldLevel}}, .refusingDirectories = {"."}});
  EXPECT_EQ(ending.exitStatus, 1);
  EXPECT_EQ(ending.filesAfter,
            (Files{{kLevel, kOldLevel}, {kHome + "/level.map.save", savedBy(kEdits)}}));
  const std::string refusal =
      ": No space left on device (Disk full in module TORVIK   at "
      "address 0004:0013)\n";
  EXPECT_EQ(ending.errors,
            "torvik: cannot save level.map" + refusal + "torvik: cannot save level.map.save" +
                refusal + "torvik: the unsaved level is kept in " + kHome + "/level.map.save\n");
}

TEST(Rescue, TheFileGivenIsRescuedBesideItself) {
  Scenario signalled{.keys = kEdits, .signalAtEnd = SIGHUP, .settings = {"maps/room.map", {}}};
  const Scenario ending = runEditor(signalled);
  EXPECT_EQ(ending.filesAfter, (Files{{"maps/room.map.save", savedBy(kEdits)}}));

  signalled.refusingDirectories = {"maps"};
  EXPECT_EQ(runEditor(signalled).filesAfter, (Files{{kHome + "/room.map.save", savedBy(kEdits)}}));
}

}  // namespace
}  // namespace torvik
