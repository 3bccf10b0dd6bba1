#include "levelfile/previous_level.hpp"

#include <array>
#include <memory>

#include "runtime/error_table.hpp"

namespace torvik {

namespace {

// Far beyond any level: a level file holds a few kilobytes, and a load reads no further
// than the level's last number. A larger file is not copied into memory: the save goes ahead
// without the backup and says so, as for any backup that cannot be written.
constexpr std::size_t kLargestKeptLevel = std::size_t{16} << 20;

std::string wholeContent(InputFile& file) {
  std::string content;
  std::array<char, 4096> buffer{};
  while (const std::size_t count = file.read(buffer)) {
    content.append(buffer.data(), count);
    if (content.size() > kLargestKeptLevel) {
      throw FatalError(error::pathFileAccessError, place::saveOpen)
          .because("the old file is larger than 16 MiB, far beyond any level");
    }
  }
  return content;
}

// What the file holds now; empty when there is no file, or only a link that leads nowhere.
std::string currentContent(LevelFiles& files, std::string_view name) {
  const std::unique_ptr<InputFile> file = files.openForKeeping(name);
  return file ? wholeContent(*file) : std::string{};
}

// The backup made and filled with `old`, to be committed only once the save is done; none
// when there is nothing to keep.
std::unique_ptr<OutputFile> prepareBackup(LevelFiles& files, std::string_view name,
                                          const std::string& old, const std::string& newText,
                                          const std::string& backup) {
  if (old.empty() || old == newText) return nullptr;
  std::unique_ptr<OutputFile> file = files.openForCopyOf(backup, name);
  file->write(old);
  return file;
}

// Whether the file's version moved since the editor saw it, and its bytes with it: a new
// time, mode or name alone is no change. Unknown bytes count as changed.
bool changedSince(LevelFiles& files, std::string_view name, const SeenOnDisk& seen,
                  const std::optional<std::string>& now) {
  if (!seen.version) return false;
  try {
    if (files.versionOf(name) == seen.version) return false;
  } catch (const FatalError&) {
    // A file that cannot be looked at meets the same trouble at the save, which says it.
    return false;
  }
  return !seen.content || !now || *now != *seen.content;
}

}  // namespace

std::string previousLevelName(std::string_view levelFile) {
  return std::string(levelFile) + "~";
}

SeenOnDisk lookAtDisk(LevelFiles& files, std::string_view name) {
  SeenOnDisk seen;
  try {
    seen.version = files.versionOf(name);
    if (seen.version) seen.content = currentContent(files, name);
  } catch (const FatalError&) {
    // The bytes stay unknown, and any new version counts as a change.
  }
  return seen;
}

PreviousLevel saveLevelKeepingPrevious(LevelFiles& files, const LevelValues& values,
                                       std::string_view name, const SeenOnDisk& seen) {
  const std::string text = levelText(values);
  const std::string backupName = previousLevelName(name);
  PreviousLevel previous;
  // From the look at the file to its backup's commit, so that a save of another editor
  // cannot land between them unseen, and the second one keeps the first one's level.
  const std::unique_ptr<HeldLock> turn = files.takeSaveTurn(name);
  std::optional<std::string> old;
  std::unique_ptr<OutputFile> backup;
  try {
    old = currentContent(files, name);
    backup = prepareBackup(files, name, *old, text, backupName);
  } catch (FatalError& failure) {
    previous.lost = failure.during(Activity::keepingPrevious, backupName);
  }
  previous.changedOnDisk = changedSince(files, name, seen, old);
  const std::optional<std::string> replaced = saveLevelText(files, text, name, true);
  if (replaced && old && *replaced != *old) {
    // Another program's level, put in place while the save was under way.
    previous.changedOnDisk = !seen.content || *replaced != *seen.content;
    try {
      backup = prepareBackup(files, name, *replaced, text, backupName);
    } catch (FatalError& failure) {
      backup.reset();
      previous.lost = failure.during(Activity::keepingPrevious, backupName);
    }
  }
  if (!backup) return previous;
  try {
    backup->commit();
    previous.keptIn = backupName;
  } catch (FatalError& failure) {
    previous.lost = failure.during(Activity::keepingPrevious, backupName);
  }
  return previous;
}

}  // namespace torvik
