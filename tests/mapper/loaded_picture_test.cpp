/*
 * Compares the picture that loadedPicture draws from a level's tables with the screen of the
 * editor itself after it loaded the same bytes. The editor runs as a scripted scenario, and levels
 * that it refuses are left out. A second test spells out the plain text of a fresh level's picture
 * character by character.
 */
#include "mapper/loaded_picture.hpp"

#include <gtest/gtest.h>

#include "levelfile/level_file.hpp"
#include "mapper/plain_picture.hpp"
#include "platform/files/posix_file_system.hpp"
#include "project_levels.hpp"
#include "runtime/fatal_error.hpp"
#include "support/fakes.hpp"
#include "support/scenario.hpp"

namespace torvik::mapper {
namespace {

using testing::fileBytes;
using testing::projectLevelFiles;

// The editor itself, answering "J" and then running one pass without a key.
std::optional<ScreenGrid> editorPictureAfterLoading(const std::string& level) {
  testing::Scenario scenario;
  scenario.keys = {"J", ""};
  scenario.levelFileBefore = level;
  run(scenario);
  if (scenario.exitStatus != 0) return std::nullopt;
  // Index 2 is the third poll, one past the two scripted keys, so the screen there shows the
  // finished load and the pass after it.
  return scenario.screenAtEachPoll.at(2);
}

TEST(LoadedPicture, IsTheEditorsPictureForEveryProjectLevel) {
  testing::StringSink notes;
  platform::PosixFileSystem files(notes);
  int compared = 0;
  for (const auto& file : projectLevelFiles()) {
    const std::optional<ScreenGrid> editor = editorPictureAfterLoading(fileBytes(file));
    if (!editor) continue;
    LevelValues values{};
    loadLevel(files, values, file.string());
    EXPECT_EQ(loadedPicture(tablesFromFileOrder(values)), *editor) << file;
    ++compared;
  }
  EXPECT_GE(compared, 6) << testing::kWriteProjectLevelsAgain;
}

TEST(PlainPicture, OfAFreshSaveIsTheEmptyFrame) {
  const std::string shade = "\u2592";
  std::string edge;
  for (int column = 0; column < 40; ++column) edge += shade;
  std::string expected = "Score: 0      Level: 0       Lives: 0\n" + edge + "\n";
  for (int row = 3; row <= 22; ++row) {
    // The inside is 38 wide: 18 spaces, the S and 19 spaces. With the edge before it, the S stands
    // in column 20 of row 12.
    const std::string inside =
        row == 12 ? std::string(18, ' ') + "S" + std::string(19, ' ') : std::string(38, ' ');
    expected += shade + inside + shade + "\n";
  }
  expected += edge + "\n\n\n";

  // The fresh level as a save writes it, loaded back.
  testing::MemoryFileSystem files;
  saveLevel(files, toFileOrder(testing::freshTables()));
  LevelValues fresh{};
  loadLevel(files, fresh);
  EXPECT_EQ(plainPicture(loadedPicture(tablesFromFileOrder(fresh))), expected);
}

}  // namespace
}  // namespace torvik::mapper
