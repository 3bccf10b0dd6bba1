#pragma once

// Files in memory, for the tests, the benchmarks and the fuzz targets alike.
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "levelfile/file_system.hpp"
#include "levelfile/journal_writer.hpp"
#include "levelfile/level_tables.hpp"
#include "runtime/byte_stream.hpp"

namespace torvik::testing {

// Hands out `bytes`, at most `chunk` at a time.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string content, std::size_t chunk = 4096)
      : bytes_(std::move(content)), chunk_(chunk) {}
  std::size_t read(std::span<char> buffer) override;

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

// Files in memory: path to content, read at most `readChunk` bytes at a time. A directory in
// `refusingDirectories` ("." for the current one) takes no new content, as a full disk would
// not, nor a private directory in it; a name longer than 255 bytes is refused, as Linux file
// systems refuse it. The private directories it makes are "PARENT/private-1",
// "PARENT/private-2" and so on.
class MemoryFileSystem final : public FileSystem {
 public:
  // The level's files.
  std::unique_ptr<InputFile> openForReading(std::string_view name) override;
  std::unique_ptr<InputFile> openForKeeping(std::string_view name) override;
  std::unique_ptr<OutputFile> openForReplacing(std::string_view name) override;
  // A copy in memory has no mode, owner or attributes to take: a plain replacement.
  std::unique_ptr<OutputFile> openForCopyOf(std::string_view name, std::string_view model) override;
  // Files in memory are always ordinary, and every directory is there.
  void refuseUnlessReplaceable(std::string_view /*name*/) override {}
  void refuseUnlessDirectoryExists(std::string_view /*name*/) override {}
  // The content itself.
  std::optional<std::string> versionOf(std::string_view name) override;
  // Files in memory take no locks: a save waits for nobody.
  std::unique_ptr<HeldLock> takeSaveTurn(std::string_view /*name*/) override { return nullptr; }

  // The files a run holds. A file held by another editor is in `heldByOthers`; one this run
  // holds is in `held`; one in `foreign` is someone else's. A held file's content is in `files`.
  HoldOutcome holdFile(std::string_view path, std::string_view start,
                       bool privateDirectory) override;
  // Each record at its hand-over, so that a test sees it written when the key is done.
  std::unique_ptr<JournalWriter> journalWriter(std::unique_ptr<HeldFile> file) override {
    return writeAtOnce(std::move(file));
  }
  LevelPlace placeOf(std::string_view name) override;
  std::vector<std::string> namesIn(std::string_view directory) override;
  // No other editor marks a level in memory, and this run's mark holds no lock.
  LevelEditors lookForEditors(std::string_view /*path*/, const JournalHolder& /*editor*/,
                              bool /*hold*/) override {
    return {};
  }

  // The rescue's places.
  bool exists(std::string_view name) override { return files.contains(name); }
  std::unique_ptr<UnnamedFile> writeUnnamed(std::string_view directory, std::string_view content,
                                            const NewFileRules& rules) override;
  std::string makePrivateDirectory(std::string_view parent) override;
  // A directory in memory is only the start of its files' paths: none is left to remove.
  void removeEmptyDirectory(std::string_view /*path*/) noexcept override {}
  void removeFile(std::string_view path) override;

  std::map<std::string, std::string, std::less<>> heldByOthers;
  std::set<std::string, std::less<>> held;
  std::set<std::string, std::less<>> foreign;
  std::map<std::string, std::string, std::less<>> identities;  // level file to identity
  std::map<std::string, std::string, std::less<>> files;
  // The directories that writeUnnamed was asked for a file for the user alone.
  std::set<std::string, std::less<>> privateWrites;
  int privateDirectoriesMade = 0;
  std::set<std::string, std::less<>> refusingDirectories;
  // Directories whose held files take no record: a disk that filled up after they were made.
  std::set<std::string, std::less<>> refusingRecords;
  std::size_t readChunk = 512;
  int writeCalls = 0;
};

// The bytes the editor's save writes for `values`.
std::string savedText(const LevelValues& values);

}  // namespace torvik::testing
