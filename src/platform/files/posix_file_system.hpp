#pragma once

#include <memory>
#include <string_view>

#include "levelfile/file_system.hpp"
#include "runtime/byte_stream.hpp"

namespace torvik::platform {

class InputWait;

// The files of the current directory. A replacement is written to a new file beside the old
// one and renamed over it, so that a save that fails leaves the old file whole. Where the
// directory takes no new file, the old file is rewritten in place.
class PosixFileSystem final : public FileSystem {
 public:
  // Ignores SIGXFSZ for the whole process: a file-size limit then shows as a short write.
  // `notes` takes what a save that went ahead could not keep of the old file, one notice's
  // words a write.
  explicit PosixFileSystem(ByteSink& notes);
  // From now on a file being read lets `wait`, which must outlive the reads, answer the
  // signals that came before each block: a level that has no end in sight cannot keep the
  // user from leaving.
  void waitForReadsThrough(InputWait* wait) noexcept { readWait_ = wait; }

  // The level's files.
  std::unique_ptr<InputFile> openForReading(std::string_view name) override;
  std::unique_ptr<InputFile> openForKeeping(std::string_view name) override;
  std::unique_ptr<OutputFile> openForReplacing(std::string_view name) override;
  // Always by a new file renamed over `name`, never in place: a link named `name` is replaced
  // rather than followed. An owner that cannot be handed to the new file refuses it.
  std::unique_ptr<OutputFile> openForCopyOf(std::string_view name, std::string_view model) override;
  void refuseUnlessReplaceable(std::string_view name) override;
  void refuseUnlessDirectoryExists(std::string_view name) override;
  std::optional<std::string> versionOf(std::string_view name) override;
  std::unique_ptr<HeldLock> takeSaveTurn(std::string_view name) override;

  // The files a run holds.
  HoldOutcome holdFile(std::string_view path, std::string_view start,
                       bool privateDirectory) override;
  // On a thread of its own, so that no key waits for the disk.
  std::unique_ptr<JournalWriter> journalWriter(std::unique_ptr<HeldFile> file) override;
  LevelPlace placeOf(std::string_view name) override;
  std::vector<std::string> namesIn(std::string_view directory) override;
  LevelEditors lookForEditors(std::string_view path, const JournalHolder& editor,
                              bool hold) override;

  // The rescue's places.
  bool exists(std::string_view name) override;
  std::unique_ptr<UnnamedFile> writeUnnamed(std::string_view directory, std::string_view content,
                                            const NewFileRules& rules) override;
  std::string makePrivateDirectory(std::string_view parent) override;
  void removeEmptyDirectory(std::string_view path) noexcept override;
  void removeFile(std::string_view path) override;

 private:
  ByteSink& notes_;
  InputWait* readWait_ = nullptr;
};

}  // namespace torvik::platform
