#include "platform/files/level_locks.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/files/file_steps.hpp"
#include "platform/files/link_following.hpp"
#include "runtime/error_table.hpp"
#include "runtime/path_names.hpp"

namespace torvik::platform {

namespace {

// An editor's mark: one byte at kEditorMarks + (process << 32) + its start in seconds, modulo
// 2^32, so that the lock itself names the editor to anyone who may test it.
constexpr off_t kEditorMarks = kEditorLocks;
constexpr int kStartBits = 32;
// A save takes a few milliseconds; one that holds its turn far longer is stuck.
constexpr int kTurnWaits = 10000;

class DescriptorLock final : public HeldLock {
 public:
  explicit DescriptorLock(Descriptor file) noexcept : file_(std::move(file)) {}

 private:
  Descriptor file_;
};

// The errno of F_OFD_SETLK, 0 when the lock is taken.
int setLock(const Descriptor& file, struct flock lock) {
  return retryInterrupted([&] { return ::fcntl(file.get(), F_OFD_SETLK, &lock); });
}

// Whole-file lock of flock(2) on `directory`, waiting while another holds it; false when it
// cannot be had.
bool waitForTurn(const Descriptor& directory) {
  int systemError = 0;
  const bool settled = tryEveryMillisecond(kTurnWaits - 1, [&] {
    systemError = retryInterrupted([&] { return ::flock(directory.get(), LOCK_EX | LOCK_NB); });
    return systemError != EWOULDBLOCK;
  });
  return settled && systemError == 0;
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

// On the directory that holds the file, since the file itself is replaced by every save: a
// lock on it would be left on a file without a name.
std::unique_ptr<HeldLock> takeSaveTurnAt(const std::string& path) {
  try {
    Descriptor directory = openAt(AT_FDCWD, directoryOf(followLinks(path)), O_RDONLY | O_DIRECTORY);
    if (!directory.isOpen() || !waitForTurn(directory)) return nullptr;
    return std::make_unique<DescriptorLock>(std::move(directory));
  } catch (const FatalError&) {
    return nullptr;  // the save meets the same trouble, and reports it
  }
}

LevelEditors lookForEditorsAt(const std::string& path, const JournalHolder& editor, bool hold) {
  struct stat status {};
  // A device is not opened at all: an open alone may act on it, as on a tape.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  Descriptor file = openAt(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  struct flock lock = lockOf(F_WRLCK, kEditorMarks, 0);
  if (const int systemError =
          retryInterrupted([&] { return ::fcntl(file.get(), F_OFD_GETLK, &lock); });
      systemError != 0) {
    return cannotLock(systemError);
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
