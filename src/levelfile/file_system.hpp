#pragma once

#include <memory>
#include <string_view>

#include "runtime/byte_stream.hpp"

namespace torvik {

// A file opened for reading; read() throws FatalError for a failure of the file system.
class InputFile : public ByteSource {};

// The new content of a file that is being replaced. Nothing of the old file changes until
// commit() returns; an OutputFile destroyed without commit() leaves the old file as it was.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Throws FatalError (61 when the disk takes fewer bytes than given).
  virtual void write(std::string_view bytes) = 0;
  // Makes the written bytes the file's content; throws FatalError.
  virtual void commit() = 0;
};

// The files of the current directory, and of others by a path.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<InputFile> openForReading(std::string_view name) = 0;
  virtual std::unique_ptr<OutputFile> openForReplacing(std::string_view name) = 0;
  // Whether the name is taken, by a link that leads nowhere too; throws FatalError when the
  // directory cannot be searched.
  virtual bool exists(std::string_view name) = 0;
};

}  // namespace torvik
