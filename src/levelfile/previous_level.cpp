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
std::string currentContent(FileSystem& files, std::string_view name) {
  const std::unique_ptr<InputFile> file = files.openForKeeping(name);
  return file ? wholeContent(*file) : std::string{};
}

// The backup made and filled, to be committed only once the save is done; none when there is
// nothing to keep.
std::unique_ptr<OutputFile> prepareBackup(FileSystem& files, std::string_view name,
                                          const std::string& newText, const std::string& backup) {
  const std::string old = currentContent(files, name);
  if (old.empty() || old == newText) return nullptr;
  std::unique_ptr<OutputFile> file = files.openForCopyOf(backup, name);
  file->write(old);
  return file;
}

}  // namespace

std::string previousLevelName(std::string_view levelFile) {
  return std::string(levelFile) + "~";
}

PreviousLevel saveLevelKeepingPrevious(FileSystem& files, const LevelValues& values,
                                       std::string_view name,
                                       const std::optional<std::string>& versionSeen) {
  const std::string text = levelText(values);
  const std::string backupName = previousLevelName(name);
  PreviousLevel previous;
  if (versionSeen) {
    try {
      previous.changedOnDisk = files.versionOf(name) != versionSeen;
    } catch (const FatalError&) {
      // A file that cannot be looked at meets the same trouble at the save, which says it.
    }
  }
  std::unique_ptr<OutputFile> backup;
  try {
    backup = prepareBackup(files, name, text, backupName);
  } catch (FatalError& failure) {
    previous.lost = failure.during(Activity::keepingPrevious, backupName);
  }
  saveLevelText(files, text, name);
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
