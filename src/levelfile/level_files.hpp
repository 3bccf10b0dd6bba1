#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "levelfile/held_lock.hpp"
#include "runtime/byte_stream.hpp"

namespace torvik {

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
  virtual void watchWhatIsReplaced() = 0;
  // After a commit that watched: what the file it replaced held ("" when the name was free);
  // none when the file system cannot tell, or the old file was far larger than any level.
  virtual std::optional<std::string> replacedContent() = 0;
};

// The files that the level's load and save go through: the level file and the copy of what
// it held before.
class LevelFiles {
 public:
  virtual ~LevelFiles() = default;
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
  // A mark that changes whenever the file at `name` is changed or replaced; empty when there
  // is no file, none when the file system cannot tell.
  virtual std::optional<std::string> versionOf(std::string_view name) = 0;
  // Waits until no other save of this program is between its look at the file `name` and
  // its replacement, and keeps them out until the result is destroyed; none where the file
  // system has no locks, or there is no file to lock yet.
  virtual std::unique_ptr<HeldLock> takeSaveTurn(std::string_view name) = 0;
};

}  // namespace torvik
