#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "levelfile/held_lock.hpp"
#include "levelfile/journal_format.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik {

class JournalWriter;

// A file that this run holds by a lock of the kernel, which the kernel drops when the file is
// closed or the process ends, however it ends: a process that is gone holds nothing.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
  // Writes `bytes` at `offset` and syncs the file's data. Throws FatalError.
  virtual void writeSynced(std::string_view bytes, std::size_t offset) = 0;
  // Removes the file's name while the lock is still held.
  virtual void remove() noexcept = 0;
};

// What a try to hold the file at a name found.
struct HoldOutcome {
  enum class Found {
    unsupported,  // the file system holds no files
    absent,       // nothing at the name, and nothing was to be made
    made,         // a new file, for the user alone, held by this run
    leftBehind,   // the user's own private file, which no process holds: now this run's
    heldByAnother,
    foreign,        // at the name is something else: another user's, or not private, or a link
    holderUnknown,  // the user's own, but whether a live process holds it cannot be told
    refused         // the directory refused a new file
  };
  Found found = Found::unsupported;
  std::unique_ptr<HeldFile> file;     // made, leftBehind
  std::string content;                // leftBehind: all of it; heldByAnother: its start
  std::optional<FatalError> problem;  // foreign, holderUnknown, refused: why; made: its lock failed
};

// What a look at the editors of a level file found.
struct LevelEditors {
  std::unique_ptr<HeldLock> hold;       // this run's mark on the file, when it was to hold one
  std::optional<JournalHolder> editor;  // a live editor that holds the file
  std::optional<FatalError> problem;    // the file system could not lock or test the file
};

// Where a level file is, through its symbolic links.
struct LevelPlace {
  std::string path;      // the file at the end of the links, or the name a save would make
  std::string identity;  // the file's own, whatever name it goes by; empty when it is missing
};

// The files that a run holds while it edits a level: its journal and the marks of the level,
// which it finds by the names in their directory.
class HeldFiles {
 public:
  virtual ~HeldFiles() = default;
  // Holds the file `path` for this run, or makes it there with `start` as its content (none
  // is made for an empty `start`): made complete under a free name, for the user alone, in a
  // directory of the user's own when `privateDirectory`. A file at the name counts only when
  // it is the user's own, an ordinary file with one name that only the user may read or write.
  // A file system that holds no files answers `unsupported` for every path.
  virtual HoldOutcome holdFile(std::string_view path, std::string_view start,
                               bool privateDirectory) = 0;
  // The writer of the records of `file`, a journal this run holds: writeAtOnce, which writes
  // each at its hand-over, or a writer on a thread of its own.
  virtual std::unique_ptr<JournalWriter> journalWriter(std::unique_ptr<HeldFile> file) = 0;
  virtual LevelPlace placeOf(std::string_view name) = 0;
  // The names in `directory`, in no order; none when it cannot be read.
  virtual std::vector<std::string> namesIn(std::string_view directory) = 0;
  // Looks for a live editor of the level file `path`, by any user who can open it, and, when
  // `hold` and none is there, marks the file as edited by `editor` for as long as the result's
  // hold lasts. A file that is not there is held by nobody.
  virtual LevelEditors lookForEditors(std::string_view path, const JournalHolder& editor,
                                      bool hold) = 0;
};

}  // namespace torvik
