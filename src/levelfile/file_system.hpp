#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "levelfile/journal_format.hpp"
#include "runtime/byte_stream.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik {

class JournalWriter;

// A file opened for reading; read() throws FatalError for a failure of the file system.
class InputFile : public ByteSource {};

// The new content of a file that is being replaced. write() gathers it; commit() makes it the
// file's content, and a commit that fails leaves the old content whole. An OutputFile
// destroyed without commit() leaves the old file as it was.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void write(std::string_view bytes) = 0;
  // Throws FatalError (61 when the disk has no room for the content).
  virtual void commit() = 0;
  // From now on the commit keeps hold of the file that it replaces, for replacedContent().
  virtual void watchWhatIsReplaced() {}
  // After a commit that watched: what the file it replaced held ("" when the name was free);
  // none when the file system cannot tell, or the old file was far larger than any level.
  virtual std::optional<std::string> replacedContent() { return {}; }
};

// A lock that this run holds until it is destroyed; the kernel drops it when the process
// ends, however it ends.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

// What a look at the editors of a level file found.
struct LevelEditors {
  std::unique_ptr<HeldLock> hold;       // this run's mark on the file, when it was to hold one
  std::optional<JournalHolder> editor;  // a live editor that holds the file
  std::optional<FatalError> problem;    // the file system could not lock or test the file
};

// A file that is complete and synced but has no name yet.
class UnnamedFile {
 public:
  virtual ~UnnamedFile() = default;
  // Gives the file `name` in its directory; false when the name is taken, by anything, a
  // symbolic link too: nothing is ever replaced or followed. Throws FatalError when the
  // directory refuses the name for another reason.
  virtual bool giveName(std::string_view name) = 0;
};

// Who may read a new file, and which directory may hold it.
struct NewFileRules {
  // The file whose permissions bound the new one's, beside the umask; when it is empty the
  // file is for the user alone (0600), and its directory must be the user's own and writable
  // by nobody else. Such a directory is made, for the user alone, when it is missing.
  std::string_view permissionsOf;
};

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

// Where a level file is, through its symbolic links.
struct LevelPlace {
  std::string path;      // the file at the end of the links, or the name a save would make
  std::string identity;  // the file's own, whatever name it goes by; empty when it is missing
};

// The files of the current directory, and of others by a path.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<InputFile> openForReading(std::string_view name) = 0;
  // The file that a save is about to replace, opened to keep a copy of it; none when there is
  // no file of that name, or only a link that leads nowhere. Throws FatalError when the file
  // is there but cannot be opened, as when no file handle is free.
  virtual std::unique_ptr<InputFile> openForKeeping(std::string_view name) = 0;
  virtual std::unique_ptr<OutputFile> openForReplacing(std::string_view name) = 0;
  // As openForReplacing, for a copy of the file `model` kept under `name`: the new file takes
  // the mode, owner, group and attributes of `model`, and signals that would end the program
  // wait from now until the copy is committed or dropped, so that a save made meanwhile is
  // never left without its copy. A file system that keeps none of these replaces plainly.
  virtual std::unique_ptr<OutputFile> openForCopyOf(std::string_view name,
                                                    std::string_view model) = 0;
  // Throws the FatalError that a replacement of `name` would meet at once because the name
  // is not an ordinary file (a directory, a FIFO), so that the user learns it before the
  // work. Any other trouble is left to the replacement.
  virtual void refuseUnlessReplaceable(std::string_view name) = 0;
  // Throws FatalError 76 when the directory that is to hold `name` does not exist, so that the
  // user learns before any work that the level can be neither loaded nor saved there.
  virtual void refuseUnlessDirectoryExists(std::string_view name) = 0;
  // Whether the name is taken, by a link that leads nowhere too; throws FatalError when the
  // directory cannot be searched.
  virtual bool exists(std::string_view name) = 0;
  // Writes `content` into a new file of `directory` that has no name yet. Throws FatalError
  // when the directory refuses it.
  virtual std::unique_ptr<UnnamedFile> writeUnnamed(std::string_view directory,
                                                    std::string_view content,
                                                    const NewFileRules& rules) = 0;
  // Makes a new directory in `parent` for the user alone, under a name that nobody can
  // foresee; its path. Throws FatalError when `parent` refuses it.
  virtual std::string makePrivateDirectory(std::string_view parent) = 0;
  // Removes the directory `path` when it is empty; one that is not, or is gone, stays as it
  // is, since an empty directory left behind holds nothing that anyone could lose.
  virtual void removeEmptyDirectory(std::string_view path) noexcept = 0;
  // Removes the name `path`; one that is gone already is no failure. Throws FatalError, as a
  // file system that removes nothing always does.
  virtual void removeFile(std::string_view path) = 0;
  // The names in `directory`, in no order; none when it cannot be read.
  virtual std::vector<std::string> namesIn(std::string_view directory) = 0;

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
  // A mark that changes whenever the file at `name` is changed or replaced; empty when there
  // is no file, none when the file system cannot tell.
  virtual std::optional<std::string> versionOf(std::string_view name) = 0;
  // Waits until no other save of this program is between its look at the file `name` and
  // its replacement, and keeps them out until the result is destroyed; none where the file
  // system has no locks, or there is no file to lock yet.
  virtual std::unique_ptr<HeldLock> takeSaveTurn(std::string_view name) = 0;
  // Looks for a live editor of the level file `path`, by any user who can open it, and, when
  // `hold` and none is there, marks the file as edited by `editor` for as long as the result's
  // hold lasts. A file that is not there is held by nobody.
  virtual LevelEditors lookForEditors(std::string_view path, const JournalHolder& editor,
                                      bool hold) = 0;
};

}  // namespace torvik
