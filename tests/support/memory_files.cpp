/*
 * Keeps a file system in maps and sets, so that loading, saving and journal code can run without a
 * disk and a test can look at the results or order refusals. Reading hands out a copy of the
 * content. Writing takes one of three ways: an output reaches `files` at its commit, an unnamed
 * file when it is given a name, and a held file at each write. The objects handed out refer back
 * to the file system, which must outlive them.
 */
#include "support/memory_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "levelfile/level_file.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik::testing {

// Gives at most one chunk per call, so that callers meet short reads. Three bytes in chunks of 2
// come as 2, then 1, then 0, which marks the end.
std::size_t StringSource::read(std::span<char> buffer) {
  const std::size_t count = std::min({buffer.size(), chunk_, bytes_.size() - position_});
  std::memcpy(buffer.data(), bytes_.data() + position_, count);
  position_ += count;
  return count;
}

namespace {

// Holds its own copy of the content, so a file replaced or removed while it is being read does not
// change what the reader gets.
class MemoryInput final : public InputFile {
 public:
  MemoryInput(std::string content, std::size_t chunk) : source_(std::move(content), chunk) {}
  std::size_t read(std::span<char> buffer) override { return source_.read(buffer); }

 private:
  StringSource source_;
};

// A bare name such as "level.map" belongs to ".", and "maps/a.map" to "maps". The result may point
// into `path` and must not outlive it.
std::string_view directoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? "." : path.substr(0, slash);
}

// Text gathers in the object until `commit` puts it in place of the old content; dropped without a
// commit, it leaves the file as it was.
class MemoryOutput final : public OutputFile {
 public:
  MemoryOutput(MemoryFileSystem& files, std::string name) : files_(files), name_(std::move(name)) {}
  void write(std::string_view bytes) override {
    // Counted before the refusal, so failed attempts show in the count as well.
    ++files_.writeCalls;
    if (files_.refusingDirectories.contains(directoryOf(name_))) {
      fail(error::diskFull, place::saveWrite, ENOSPC);
    }
    content_.append(bytes);
  }
  void commit() override { files_.files[name_] = content_; }
  // No other program writes files in memory: what a commit replaced is never told.
  void watchWhatIsReplaced() override {}
  std::optional<std::string> replacedContent() override { return std::nullopt; }

 private:
  MemoryFileSystem& files_;
  std::string name_;
  std::string content_;
};

// The longest name that a Linux file system takes.
constexpr std::size_t kLongestName = 255;

// The content belongs to no path until `giveName` succeeds, and it is copied there, so after a
// name that was taken another can be tried.
class MemoryUnnamed final : public UnnamedFile {
 public:
  MemoryUnnamed(MemoryFileSystem& files, std::string directory, std::string content)
      : files_(files), directory_(std::move(directory)), content_(std::move(content)) {}
  bool giveName(std::string_view name) override {
    // The limit is for the name alone, not for the path with its directory.
    if (name.size() > kLongestName)
      fail(error::pathFileAccessError, place::saveClose, ENAMETOOLONG);
    // No "./" is put before the name, because files of the current directory are kept under their
    // bare names.
    const std::string path =
        directory_ == "." ? std::string(name) : directory_ + "/" + std::string(name);
    // An existing file is left untouched, and false tells the caller that the name was taken.
    return files_.files.try_emplace(path, content_).second;
  }

 private:
  MemoryFileSystem& files_;
  std::string directory_;
  std::string content_;
};

// The path counts as held for as long as this object lives. It cannot be copied, since the first
// copy to go would release the hold of the other.
class MemoryHeld final : public HeldFile {
 public:
  MemoryHeld(MemoryFileSystem& files, std::string path) : files_(files), path_(std::move(path)) {
    files_.held.insert(path_);
  }
  ~MemoryHeld() override { files_.held.erase(path_); }
  MemoryHeld(const MemoryHeld&) = delete;
  MemoryHeld& operator=(const MemoryHeld&) = delete;
  void writeSynced(std::string_view bytes, std::size_t offset) override {
    ++files_.writeCalls;
    const std::string_view directory = directoryOf(path_);
    if (files_.refusingDirectories.contains(directory) ||
        files_.refusingRecords.contains(directory)) {
      fail(error::diskFull, place::journalWrite, ENOSPC);
    }
    // Indexing makes the entry if it is missing, so a write after `remove` brings the file back.
    std::string& content = files_.files[path_];
    // A write past the end fills the gap with zeros: 3 bytes at offset 6 of a 4-byte file give 9
    // bytes, of which the fifth and sixth are zero.
    if (content.size() < offset + bytes.size()) content.resize(offset + bytes.size(), '\0');
    content.replace(offset, bytes.size(), bytes);
  }
  void remove() noexcept override { files_.files.erase(path_); }

 private:
  MemoryFileSystem& files_;
  std::string path_;
};

}  // namespace

// The order of the tests decides the answer: a foreign path or one held by others is reported
// before `files` is looked at. A hold is handed out in two cases, a file left behind and one newly
// made. Refusing directories matter just for making a file; an existing one there can still be
// held.
HoldOutcome MemoryFileSystem::holdFile(std::string_view path, std::string_view start,
                                       bool /*privateDirectory*/) {
  HoldOutcome outcome;
  const std::string name(path);
  if (foreign.contains(path)) {
    outcome.found = HoldOutcome::Found::foreign;
  } else if (const auto other = heldByOthers.find(path); other != heldByOthers.end()) {
    outcome.found = HoldOutcome::Found::heldByAnother;
    outcome.content = other->second;
  } else if (files.contains(path)) {
    outcome.found =
        held.contains(path) ? HoldOutcome::Found::heldByAnother : HoldOutcome::Found::leftBehind;
    outcome.content = files[name];
    // The hold enters the path into `held`, so it must be made after `found` has been worked out.
    if (!held.contains(path)) outcome.file = std::make_unique<MemoryHeld>(*this, name);
  } else if (start.empty()) {
    // An empty start asks about the file without making it.
    outcome.found = HoldOutcome::Found::absent;
  } else if (refusingDirectories.contains(directoryOf(path))) {
    outcome.found = HoldOutcome::Found::refused;
    // The refusal is returned in the outcome, not thrown as the other calls here do.
    outcome.problem = FatalError(error::diskFull, place::saveWrite, ENOSPC);
  } else {
    files[name] = std::string(start);
    outcome.found = HoldOutcome::Found::made;
    outcome.file = std::make_unique<MemoryHeld>(*this, name);
  }
  return outcome;
}

LevelPlace MemoryFileSystem::placeOf(std::string_view name) {
  const auto identity = identities.find(name);
  return {std::string(name), identity == identities.end() ? "" : identity->second};
}

// The prefix keeps an empty file, "content ", apart from a missing one, which gives an empty text.
std::optional<std::string> MemoryFileSystem::versionOf(std::string_view name) {
  const auto found = files.find(name);
  return found == files.end() ? "" : "content " + found->second;
}

std::unique_ptr<UnnamedFile> MemoryFileSystem::writeUnnamed(std::string_view directory,
                                                            std::string_view content,
                                                            const NewFileRules& rules) {
  ++writeCalls;
  if (refusingDirectories.contains(directory)) fail(error::diskFull, place::saveWrite, ENOSPC);
  // Without a file to take the permissions from, the write is noted as a private one for the test
  // to check.
  if (rules.permissionsOf.empty()) privateWrites.emplace(directory);
  return std::make_unique<MemoryUnnamed>(*this, std::string(directory), std::string(content));
}

// Removing a name that does not exist succeeds silently.
void MemoryFileSystem::removeFile(std::string_view path) {
  if (refusingDirectories.contains(directoryOf(path))) {
    fail(error::pathFileAccessError, place::saveClose, EACCES);
  }
  files.erase(std::string(path));
}

std::vector<std::string> MemoryFileSystem::namesIn(std::string_view directory) {
  std::vector<std::string> names;
  for (const auto& [path, content] : files) {
    // For a bare name `rfind` finds nothing, and adding 1 to its result wraps to 0, so the whole
    // name is taken. Files in deeper directories are left out, as their directory differs.
    if (directoryOf(path) == directory) names.emplace_back(path.substr(path.rfind('/') + 1));
  }
  return names;
}

// Makes up a new name at each call; no entry is added to `files`.
std::string MemoryFileSystem::makePrivateDirectory(std::string_view parent) {
  if (refusingDirectories.contains(parent)) fail(error::fileNotFound, place::saveCreate, ENOENT);
  return std::string(parent) + "/private-" + std::to_string(++privateDirectoriesMade);
}

std::unique_ptr<InputFile> MemoryFileSystem::openForReading(std::string_view name) {
  const auto found = files.find(name);
  if (found == files.end()) fail(error::fileNotFound, place::loadOpen);
  return std::make_unique<MemoryInput>(found->second, readChunk);
}

// A missing file is an ordinary answer here, a null pointer, where `openForReading` fails.
std::unique_ptr<InputFile> MemoryFileSystem::openForKeeping(std::string_view name) {
  if (!exists(name)) return nullptr;
  return openForReading(name);
}

// Opening does not fail even in a refusing directory; the refusal comes with the first write.
std::unique_ptr<OutputFile> MemoryFileSystem::openForReplacing(std::string_view name) {
  return std::make_unique<MemoryOutput>(*this, std::string(name));
}

std::unique_ptr<OutputFile> MemoryFileSystem::openForCopyOf(std::string_view name,
                                                            std::string_view /*model*/) {
  return openForReplacing(name);
}

// Saves into a fresh file system and returns the bytes, so tests can compare a level's text
// without a file. `at` throws if the save left nothing under the level's file name.
std::string savedText(const LevelValues& values) {
  MemoryFileSystem files;
  saveLevel(files, values);
  return files.files.at(std::string(kLevelFileName));
}

}  // namespace torvik::testing
