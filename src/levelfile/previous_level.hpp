#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "levelfile/level_file.hpp"
#include "levelfile/level_files.hpp"
#include "levelfile/level_tables.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik {

// What a save did with the content that the level file held before it.
struct PreviousLevel {
  std::optional<std::string> keptIn;  // the file it is kept in now
  std::optional<FatalError> lost;     // why it could not be kept; the save went ahead
  bool changedOnDisk = false;         // the file was not what the editor had seen of it
};

// What the editor saw of the level file when it started or loaded it.
struct SeenOnDisk {
  std::optional<std::string> version;  // FileSystem::versionOf; none when it cannot tell
  std::optional<std::string> content;  // "" for no file; none when it could not be read
};

// The level file's version and bytes as they are now. A file that cannot be read leaves its
// bytes unknown; only a signal that ends the program, met while reading, is thrown.
SeenOnDisk lookAtDisk(LevelFiles& files, std::string_view name);

// "FILE~", where a save keeps what FILE held before.
std::string previousLevelName(std::string_view levelFile);

// saveLevel, keeping what the file held before in "<name>~", written by the same safe save
// with the old file's mode, owner and attributes; only when the old file held something and
// the new level differs from it. A save that fails leaves "<name>~" as it was; a backup that
// cannot be written is told in the result, and the save goes ahead without it. `seen`, the
// file as the editor last read it or started, tells in the result that another program
// changed the bytes of the file meanwhile, before the save or during it: its change is what
// the backup then keeps. Other saves of this program wait while this one is under way.
PreviousLevel saveLevelKeepingPrevious(LevelFiles& files, const LevelValues& values,
                                       std::string_view name = kLevelFileName,
                                       const SeenOnDisk& seen = {});

}  // namespace torvik
