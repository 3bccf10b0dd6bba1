#include "platform/files/posix_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <utility>

#include "platform/files/file_errors.hpp"
#include "platform/files/file_steps.hpp"
#include "platform/files/held_file.hpp"
#include "platform/files/in_place_file.hpp"
#include "platform/files/journal_thread.hpp"
#include "platform/files/level_locks.hpp"
#include "platform/files/link_following.hpp"
#include "platform/files/replacement_file.hpp"
#include "platform/files/stdio_streams.hpp"
#include "platform/files/unnamed_file.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/path_names.hpp"

namespace torvik::platform {

namespace {

// A FIFO, a device or a socket is never read or written as a level: opening one could wait
// for ever, and reading one need never end.
void refuseUnlessRegular(const struct stat& status, FailurePlace where) {
  if (S_ISREG(status.st_mode)) return;
  if (S_ISDIR(status.st_mode)) fail(error::pathFileAccessError, where, EISDIR);
  throw FatalError(error::pathFileAccessError, where).because("not an ordinary file");
}

// A non-blocking open of a FIFO without a reader, or of a socket, fails with ENXIO.
[[noreturn]] void failToOpenExisting(FileStep step, int systemError, const std::string& path,
                                     FailurePlace where) {
  struct stat status {};
  if (systemError == ENXIO && ::stat(path.c_str(), &status) == 0) {
    refuseUnlessRegular(status, where);
  }
  failToOpen(step, systemError, directoryOf(path), where);
}

// How long a load or a save waits for a lock of flock(2) to go before it takes it for one that
// keeps it from the file: half a second, far beyond another editor's load of a level.
constexpr int kMomentaryLockWaits = 500;

// A file system without locks holds none to honour.
bool locksUnknown(int systemError) {
  return systemError == EINVAL || systemError == ENOLCK || systemError == EOPNOTSUPP;
}

// Takes a whole-file lock of flock(2) on `file` (LOCK_SH or LOCK_EX), without waiting; false
// when another open file holds one that conflicts. It lasts as long as `file` stays open.
bool takeWholeFileLock(const Descriptor& file, int kind, FailurePlace where) {
  while (::flock(file.get(), kind | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (locksUnknown(errno)) return true;
    if (errno != EINTR) failWith(FileStep::transfer, errno, where);
  }
  return true;
}

// Whether another open file holds a lock on `file` that conflicts with `lockType`: a lock
// of fcntl(2) or lockf(3) on any part of it, or one of flock(2) on the whole.
bool lockedByAnother(const Descriptor& file, short lockType, FailurePlace where) {
  struct flock lock = lockOf(lockType, 0, kEditorLocks);
  if (::fcntl(file.get(), F_OFD_GETLK, &lock) == 0) {
    if (lock.l_type != F_UNLCK) return true;
  } else if (!locksUnknown(errno)) {
    failWith(FileStep::transfer, errno, where);
  }
  // Another editor's load, or its save's test of this very lock, holds one for a moment.
  const int kind = lockType == F_WRLCK ? LOCK_EX : LOCK_SH;
  if (!tryEveryMillisecond(kMomentaryLockWaits,
                           [&] { return takeWholeFileLock(file, kind, where); })) {
    return true;
  }
  // Only a rewrite in place keeps a lock, and it takes its own.
  if (lockType == F_WRLCK) ::flock(file.get(), LOCK_UN);
  return false;
}

// Locks the whole of `file` against other writers and readers, of both kinds of lock, for as
// long as it stays open; 70 when another holds a lock on it. A file system without locks is
// written unlocked.
void lockForRewrite(const Descriptor& file) {
  if (!takeWholeFileLock(file, LOCK_EX, place::saveOpen)) {
    fail(error::permissionDenied, place::saveOpen);
  }
  struct flock lock = lockOf(F_WRLCK, 0, kEditorLocks);
  while (::fcntl(file.get(), F_OFD_SETLK, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES) fail(error::permissionDenied, place::saveOpen);
    if (locksUnknown(errno)) return;
    if (errno != EINTR) failWith(FileStep::transfer, errno, place::saveOpen);
  }
}

// The file that a save replaces, when there is one.
struct OldFile {
  Descriptor file;
  struct stat status {};
  bool readable = false;  // only a file that can be read back can be rewritten in place
};

// Opened without truncation, so that a file that refuses the save is left as it is, and
// without waiting, so that a FIFO cannot hold the editor. Through a symbolic link `path`
// becomes the file that the link names, so that a link stays a link and its target is
// replaced. Not open when there is no old file.
OldFile openOldFile(std::string& path) {
  constexpr int kFlags = O_NONBLOCK | O_NOCTTY;
  const std::string shownName = path;
  OldFile old;
  old.file = openAt(AT_FDCWD, path, O_RDWR | kFlags | O_NOFOLLOW);
  if (!old.file.isOpen() && errno == ELOOP) {
    path = followLinks(path);
    old.file = openAt(AT_FDCWD, path, O_RDWR | kFlags);
  }
  old.readable = old.file.isOpen();
  if (!old.file.isOpen() && errno == EACCES) old.file = openAt(AT_FDCWD, path, O_WRONLY | kFlags);
  if (!old.file.isOpen()) {
    const int systemError = errno;
    if (systemError != ENOENT) {
      failToOpenExisting(FileStep::openExisting, systemError, path, place::saveOpen);
    }
    failIfDirectoryGone(systemError, directoryOf(path), place::saveOpen);
    return old;
  }
  old.status = statusOf(old.file, place::saveOpen);
  refuseUnlessRegular(old.status, place::saveOpen);
  refuseNeighboursFile(path, old.status, shownName);
  return old;
}

TargetDirectory openTargetDirectory(const std::string& directory) {
  Descriptor handle = openAt(AT_FDCWD, directory, O_RDONLY | O_DIRECTORY);
  if (handle.isOpen()) return {std::move(handle), true};
  if (errno == EACCES) {
    handle = openAt(AT_FDCWD, directory, O_PATH | O_DIRECTORY);
    if (handle.isOpen()) return {std::move(handle), false};
  }
  failToOpen(FileStep::createFile, errno, directory, place::saveCreate);
}

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(Descriptor file, InputWait* wait) noexcept : file_(std::move(file)), wait_(wait) {}

  std::size_t read(std::span<char> buffer) override {
    // The wait costs system calls of its own, which at every block would double the time a
    // long file takes; one in so many still answers a signal within a millisecond.
    constexpr unsigned kBlocksPerWait = 64;
    if (wait_ != nullptr && blocksRead_++ % kBlocksPerWait == 0) {
      wait_->waitUntilReadable(file_.get());
    }
    for (;;) {
      const ssize_t count = ::read(file_.get(), buffer.data(), buffer.size());
      if (count >= 0) return static_cast<std::size_t>(count);
      if (errno != EINTR) failWith(FileStep::transfer, errno, place::loadRead);
    }
  }

 private:
  Descriptor file_;  // closed unchecked: a file that was only read loses nothing
  InputWait* wait_;
  unsigned blocksRead_ = 0;
};

std::unique_ptr<OutputFile> rewriteInPlace(OldFile old) {
  if (!old.readable) fail(error::pathFileAccessError, place::saveOpen);
  lockForRewrite(old.file);
  return std::make_unique<InPlaceFile>(std::move(old.file), old.status.st_size);
}

}  // namespace

PosixFileSystem::PosixFileSystem(ByteSink& notes) : notes_(notes) {
  ::signal(SIGXFSZ, SIG_IGN);
}

std::unique_ptr<InputFile> PosixFileSystem::openForReading(std::string_view name) {
  const std::string path(name);
  Descriptor file = openAt(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file.isOpen()) failToOpenExisting(FileStep::openForReading, errno, path, place::loadOpen);
  refuseUnlessRegular(statusOf(file, place::loadOpen), place::loadOpen);
  if (lockedByAnother(file, F_RDLCK, place::loadOpen)) {
    fail(error::permissionDenied, place::loadOpen);
  }
  return std::make_unique<PosixInputFile>(std::move(file), readWait_);
}

// As the save's own open of the old file counts failures: no file handle is not "no file".
std::unique_ptr<InputFile> PosixFileSystem::openForKeeping(std::string_view name) {
  const std::string path(name);
  // A device is not opened at all: an open alone may act on it, as on a tape.
  refuseUnlessReplaceable(path);
  Descriptor file = openAt(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file.isOpen()) {
    if (errno == ENOENT) return nullptr;
    failToOpenExisting(FileStep::openExisting, errno, path, place::saveOpen);
  }
  refuseUnlessRegular(statusOf(file, place::saveOpen), place::saveOpen);
  if (lockedByAnother(file, F_RDLCK, place::saveOpen)) {
    fail(error::permissionDenied, place::saveOpen);
  }
  return std::make_unique<PosixInputFile>(std::move(file), readWait_);
}

std::unique_ptr<OutputFile> PosixFileSystem::openForReplacing(std::string_view name) {
  std::string target(name);
  OldFile old = openOldFile(target);
  if (old.file.isOpen()) {
    if (old.status.st_nlink > 1) return rewriteInPlace(std::move(old));
    // Another program's lock refuses the save; the rewrite in place tests it as it locks.
    if (lockedByAnother(old.file, F_WRLCK, place::saveOpen)) {
      fail(error::permissionDenied, place::saveOpen);
    }
  }

  auto replacement =
      std::make_unique<ReplacementFile>(openTargetDirectory(directoryOf(target)),
                                        std::string(baseNameOf(target)), std::string(name), notes_);
  if (const int systemError = replacement->create(); systemError != 0) {
    replacement.reset();
    if (old.file.isOpen() && refusesNewEntry(systemError)) return rewriteInPlace(std::move(old));
    failToOpen(FileStep::createFile, systemError, directoryOf(target), place::saveCreate);
  }
  if (old.file.isOpen()) {
    if (!replacement->takeOwnerAndModeOf(old.status)) {
      replacement.reset();
      return rewriteInPlace(std::move(old));
    }
    replacement->takeAttributesOf(old.file);
  }
  return replacement;
}

std::unique_ptr<OutputFile> PosixFileSystem::openForCopyOf(std::string_view name,
                                                           std::string_view model) {
  const std::string modelPath(model);
  const Descriptor modelFile = openAt(AT_FDCWD, modelPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!modelFile.isOpen()) {
    failToOpenExisting(FileStep::openExisting, errno, modelPath, place::saveOpen);
  }
  const struct stat modelStatus = statusOf(modelFile, place::saveOpen);
  refuseUnlessRegular(modelStatus, place::saveOpen);

  const std::string target(name);
  auto replacement = std::make_unique<ReplacementFile>(
      openTargetDirectory(directoryOf(target)), std::string(baseNameOf(target)), target, notes_);
  replacement->holdSignals();
  if (const int systemError = replacement->create(); systemError != 0) {
    failToOpen(FileStep::createFile, systemError, directoryOf(target), place::saveCreate);
  }
  if (!replacement->takeOwnerAndModeOf(modelStatus)) {
    fail(error::pathFileAccessError, place::saveCreate, EPERM);
  }
  replacement->takeAttributesOf(modelFile);
  return replacement;
}

void PosixFileSystem::refuseUnlessReplaceable(std::string_view name) {
  const std::string path(name);
  struct stat status {};
  // Through links, as the save follows them; a name that is not there yet is saved anew.
  if (::stat(path.c_str(), &status) == 0) refuseUnlessRegular(status, place::saveOpen);
}

void PosixFileSystem::refuseUnlessDirectoryExists(std::string_view name) {
  const std::string directory = directoryOf(std::string(name));
  struct stat status {};
  const bool found = ::stat(directory.c_str(), &status) == 0;
  if (found ? status.st_nlink == 0 || !S_ISDIR(status.st_mode)
            : errno == ENOENT || errno == ENOTDIR) {
    fail(error::pathNotFound, place::levelDirectory);
  }
}

bool PosixFileSystem::exists(std::string_view name) {
  const std::string path(name);
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return true;
  if (errno == ENOENT) return false;
  failWith(FileStep::openExisting, errno, place::saveLookup);
}

namespace {

// No more readable than the file at `boundPath`, when that file is there: a file or a link of
// another user, which may have been put there for its mode, leaves the new file to the user
// alone, even when the link leads nowhere.
mode_t modeBoundBy(const std::string& boundPath) {
  constexpr mode_t kAnyNewFile = 0666;
  struct stat name {};
  if (::lstat(boundPath.c_str(), &name) != 0) return kAnyNewFile;
  if (name.st_uid != ::geteuid()) return 0600;
  struct stat bound {};
  if (::stat(boundPath.c_str(), &bound) != 0) return kAnyNewFile;
  return bound.st_uid == ::geteuid() ? kAnyNewFile & bound.st_mode : 0600;
}

}  // namespace

std::unique_ptr<UnnamedFile> PosixFileSystem::writeUnnamed(std::string_view directory,
                                                           std::string_view content,
                                                           const NewFileRules& rules) {
  const std::string path(directory);
  const bool forUserAlone = rules.permissionsOf.empty();
  Descriptor handle =
      forUserAlone ? openPrivateDirectory(path) : openAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY);
  if (!handle.isOpen()) failToOpen(FileStep::createFile, errno, path, place::saveCreate);
  const mode_t mode = forUserAlone ? 0600 : modeBoundBy(std::string(rules.permissionsOf));
  auto file = std::make_unique<PosixUnnamedFile>(std::move(handle), path, notes_);
  file->write(content, allowedByUmask(mode));
  return file;
}

void PosixFileSystem::removeEmptyDirectory(std::string_view path) noexcept {
  try {
    ::rmdir(std::string(path).c_str());
  } catch (...) {
    // No memory for the path: the directory stays, and holds nothing.
  }
}

void PosixFileSystem::removeFile(std::string_view path) {
  if (::unlink(std::string(path).c_str()) != 0 && errno != ENOENT) {
    failWith(FileStep::transfer, errno, place::saveClose);
  }
}

std::vector<std::string> PosixFileSystem::namesIn(std::string_view directory) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(std::string(directory).c_str()),
                                                    ::closedir);
  if (!listing) return names;
  while (const struct dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

std::string PosixFileSystem::makePrivateDirectory(std::string_view parent) {
  std::string path = std::string(parent) + (parent.ends_with('/') ? "" : "/") + "torvik-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) {
    failToOpen(FileStep::createFile, errno, std::string(parent), place::saveCreate);
  }
  return path;
}

HoldOutcome PosixFileSystem::holdFile(std::string_view path, std::string_view start,
                                      bool privateDirectory) {
  return holdFileAt(std::string(path), start, privateDirectory);
}

std::unique_ptr<JournalWriter> PosixFileSystem::journalWriter(std::unique_ptr<HeldFile> file) {
  return writeOnThread(std::move(file));
}

LevelPlace PosixFileSystem::placeOf(std::string_view name) {
  LevelPlace place{followLinks(std::string(name)), {}};
  struct stat status {};
  if (::stat(place.path.c_str(), &status) == 0) {
    place.identity = std::to_string(status.st_dev) + "-" + std::to_string(status.st_ino);
  }
  return place;
}

// Through links, as the save follows them. The change time moves with every write, and the
// inode with every replacement.
std::optional<std::string> PosixFileSystem::versionOf(std::string_view name) {
  struct stat status {};
  if (::stat(std::string(name).c_str(), &status) != 0) {
    if (errno == ENOENT) return std::string();
    return std::nullopt;
  }
  std::string version;
  for (const auto number :
       {static_cast<long long>(status.st_dev), static_cast<long long>(status.st_ino),
        static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
        static_cast<long long>(status.st_mtim.tv_nsec),
        static_cast<long long>(status.st_ctim.tv_sec),
        static_cast<long long>(status.st_ctim.tv_nsec)}) {
    version += std::to_string(number) + ":";
  }
  return version;
}

std::unique_ptr<HeldLock> PosixFileSystem::takeSaveTurn(std::string_view name) {
  return takeSaveTurnAt(std::string(name));
}

LevelEditors PosixFileSystem::lookForEditors(std::string_view path, const JournalHolder& editor,
                                             bool hold) {
  return lookForEditorsAt(std::string(path), editor, hold);
}

}  // namespace torvik::platform
