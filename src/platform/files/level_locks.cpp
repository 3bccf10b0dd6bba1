#include "platform/files/level_locks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/files/file_steps.hpp"
#include "runtime/error_table.hpp"

namespace torvik::platform {

namespace {

// The byte that a save holds from its look at the level to its replacement.
constexpr off_t kSaveTurnByte = kEditorLocks;
// An editor's mark: kEditorMarks + (process << 32) + start, in seconds, modulo 2^32.
constexpr off_t kEditorMarks = kEditorLocks + (off_t{1} << 32);
constexpr int kStartBits = 32;
// A save takes a few milliseconds; one that holds its turn far longer is stuck.
constexpr int kTurnWaits = 10000;
constexpr long kTurnWaitNanoseconds = 1000000;
// A name that is replaced again and again while it is locked is looked at so often.
constexpr int kTries = 100;

class DescriptorLock final : public HeldLock {
 public:
  explicit DescriptorLock(Descriptor file) noexcept : file_(std::move(file)) {}

 private:
  Descriptor file_;
};

struct flock lockOf(short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

// The errno of F_OFD_SETLK, 0 when the lock is taken.
int setLock(const Descriptor& file, struct flock lock) {
  return retryInterrupted([&] { return ::fcntl(file.get(), F_OFD_SETLK, &lock); });
}

bool sameFileAt(const Descriptor& file, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(file.get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Whether the lock that keeps a save's turn from `file` is another save's turn.
bool turnHeldByAnotherSave(const Descriptor& file) {
  struct flock lock = lockOf(F_WRLCK, kSaveTurnByte, 1);
  if (::fcntl(file.get(), F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK && lock.l_start == kSaveTurnByte && lock.l_len == 1;
}

// The turn on the file open as `file`, waiting while another save holds it; false when it
// cannot be had: another program's lock over it, or a file system without locks.
bool waitForTurn(const Descriptor& file) {
  for (int wait = 0; wait < kTurnWaits; ++wait) {
    const int systemError = setLock(file, lockOf(F_WRLCK, kSaveTurnByte, 1));
    if (systemError == 0) return true;
    if ((systemError != EAGAIN && systemError != EACCES) || !turnHeldByAnotherSave(file)) {
      return false;
    }
    const struct timespec pause { 0, kTurnWaitNanoseconds };
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

JournalHolder holderAt(off_t start) {
  const auto offset = static_cast<std::uint64_t>(start - kEditorMarks);
  return {static_cast<long>(offset >> kStartBits),
          static_cast<std::int64_t>(offset & ((std::uint64_t{1} << kStartBits) - 1))};
}

// Seconds since 1970 that have the low 32 bits `low`, nearest to now.
std::int64_t nearestWithLowBits(std::int64_t low) {
  const std::int64_t now = ::time(nullptr);
  constexpr std::int64_t kSpan = std::int64_t{1} << kStartBits;
  std::int64_t seconds = (now & ~(kSpan - 1)) | low;
  if (seconds > now + kSpan / 2) seconds -= kSpan;
  return seconds;
}

off_t markOf(const JournalHolder& editor) {
  const auto start =
      static_cast<std::uint64_t>(editor.since) & ((std::uint64_t{1} << kStartBits) - 1);
  return kEditorMarks +
         static_cast<off_t>((static_cast<std::uint64_t>(editor.processId) << kStartBits) | start);
}

LevelEditors cannotLock(int systemError) {
  LevelEditors found;
  found.problem = FatalError(error::permissionDenied, place::editLock, systemError);
  return found;
}

}  // namespace

std::unique_ptr<HeldLock> takeSaveTurnAt(const std::string& path) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    Descriptor file = openAt(AT_FDCWD, path, O_RDWR | O_NONBLOCK | O_NOCTTY);
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
      return nullptr;  // nothing to lock: the save meets and reports whatever this is
    }
    if (!waitForTurn(file)) return nullptr;
    // The save that held the turn may have replaced the file meanwhile.
    if (sameFileAt(file, path)) return std::make_unique<DescriptorLock>(std::move(file));
  }
  return nullptr;
}

LevelEditors lookForEditorsAt(const std::string& path, const JournalHolder& editor, bool hold) {
  Descriptor file = openAt(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat status {};
  if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  struct flock lock = lockOf(F_WRLCK, kEditorMarks, 0);
  if (retryInterrupted([&] { return ::fcntl(file.get(), F_OFD_GETLK, &lock); }) != 0) {
    return cannotLock(errno);
  }
  LevelEditors found;
  if (lock.l_type != F_UNLCK && lock.l_start >= kEditorMarks && lock.l_len == 1) {
    JournalHolder holder = holderAt(lock.l_start);
    holder.since = nearestWithLowBits(holder.since);
    found.editor = holder;
    return found;
  }
  if (!hold) return found;
  if (const int systemError = setLock(file, lockOf(F_RDLCK, markOf(editor), 1)); systemError != 0) {
    return cannotLock(systemError);
  }
  found.hold = std::make_unique<DescriptorLock>(std::move(file));
  return found;
}

}  // namespace torvik::platform
