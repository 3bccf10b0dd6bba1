#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "levelfile/level_files.hpp"
#include "platform/files/file_steps.hpp"

namespace torvik::platform {

// The old file rewritten where it stands: for a directory that takes no new file, an owner
// that cannot be handed to a new file, and a file of several names. `file` must be open for
// reading and writing and locked against other writers, for as long as this object lives.
//
// At commit the old content is read into memory and the new length reserved, so that a full
// disk or a file-size limit refuses the save before anything changes. The new content is then
// written over the old without truncating, synced, and only then cut to its length. A failure
// after the first byte was written puts the old content back once, and is reported.
class InPlaceFile final : public OutputFile {
 public:
  // `oldSize` is what the file held when it was opened, a hint for reading it back.
  InPlaceFile(Descriptor file, off_t oldSize) noexcept
      : file_(std::move(file)), oldSize_(oldSize) {}

  void write(std::string_view bytes) override { content_.append(bytes); }
  void commit() override;
  // The file is rewritten where it stands, not replaced: no file is put out of its place, and
  // what the commit wrote over cannot be told.
  void watchWhatIsReplaced() override {}
  std::optional<std::string> replacedContent() override { return std::nullopt; }

 private:
  std::string oldContent() const;
  void reserveRoom(std::size_t oldLength) const;
  void rewrite(std::size_t oldLength) const;
  void putBack(const std::string& old) const noexcept;

  Descriptor file_;
  off_t oldSize_;
  std::string content_;
};

}  // namespace torvik::platform
