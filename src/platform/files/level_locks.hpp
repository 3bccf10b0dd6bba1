#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "levelfile/held_files.hpp"

namespace torvik::platform {

// The marks of live editors on a level file lie far beyond the end of any file, where no other
// program locks on purpose, so that a reader's or a writer's lock of the content never meets
// them: the content's locks are tested and taken on the bytes before kEditorLocks only.
// They are OFD locks of fcntl(2), which the kernel drops with the process.
inline constexpr off_t kEditorLocks = off_t{1} << 62;

// FileSystem::takeSaveTurn on the file at `path` (through links): a lock of flock(2) on its
// directory, which every save of the file takes.
std::unique_ptr<HeldLock> takeSaveTurnAt(const std::string& path);

// FileSystem::lookForEditors: an editor marks the file with a read lock on one byte of the
// editors' range whose place names its process and start, which any user who may read the
// file can test.
LevelEditors lookForEditorsAt(const std::string& path, const JournalHolder& editor, bool hold);

}  // namespace torvik::platform
