#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files/file_errors.hpp"
#include "runtime/byte_stream.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik::platform {

// Owns an open descriptor. The destructor drops the result of its close: it closes only files
// that hold nothing unwritten, or files left behind by a failure that is being reported.
class Descriptor {
 public:
  Descriptor() noexcept = default;
  explicit Descriptor(int descriptor) noexcept : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  bool isOpen() const noexcept { return descriptor_ >= 0; }
  int get() const noexcept { return descriptor_; }

  // The errno of the close, 0 when it succeeded.
  int close() noexcept;

 private:
  int descriptor_ = -1;
};

// openat that goes on when interrupted; every descriptor is closed on exec.
Descriptor openAt(int directory, const std::string& path, int flags, mode_t mode = 0);

[[noreturn]] void failWith(FileStep step, int systemError, FailurePlace where);

struct stat statusOf(const Descriptor& file, FailurePlace where);

// A lock of fcntl(2) of `type` on `length` bytes from `start` (0: to the end of the file).
inline struct flock lockOf(short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

// Calls `call`, a system call that returns 0 or -1, again while it is interrupted; the errno
// of its failure, 0 when it succeeded.
template <typename Call>
int retryInterrupted(Call call) {
  while (call() != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Calls `attempt` until it answers true, pausing a millisecond before each try again, at most
// `pauses` times; false when no try answered true.
template <typename Attempt>
bool tryEveryMillisecond(int pauses, Attempt attempt) {
  for (int pause = 0;; ++pause) {
    if (attempt()) return true;
    if (pause == pauses) return false;
    const struct timespec wait { 0, 1000000 };
    ::nanosleep(&wait, nullptr);
  }
}

// What `writeAt` returns when a write took no bytes at all.
inline constexpr int kDiskTookNothing = -1;

// Writes every byte of `bytes` from `offset` on, through interruptions and short writes; the
// errno of a write that failed, kDiskTookNothing, or 0 once all are written.
int writeAt(const Descriptor& file, std::string_view bytes, off_t offset) noexcept;
// Every byte of `bytes` from `offset` on; 61 when the disk takes none.
void writeAllAt(const Descriptor& file, std::string_view bytes, off_t offset, FailurePlace where);
void syncFile(const Descriptor& file, FailurePlace where);
void syncData(const Descriptor& file, FailurePlace where);
void cutTo(const Descriptor& file, off_t length, FailurePlace where);
void closeFile(Descriptor& file, FailurePlace where);

// The errors with which a file system or an older kernel turns down an unnamed file.
inline bool refusesUnnamedFiles(int systemError) {
  return systemError == EOPNOTSUPP || systemError == EISDIR || systemError == EINVAL;
}

// Linux's own limit on the length of a name in a directory.
inline constexpr std::size_t kLinuxLongestName = 255;

// The longest name that `directory` takes; kLinuxLongestName when it does not say.
std::size_t longestNameIn(const Descriptor& directory) noexcept;

// ".<name>.XXXXXX" with six letters or digits that differ from try to try and cannot be
// foreseen; a name that is taken is simply tried again. `name` is cut so that the whole is at
// most `longest` bytes: a name as long as the directory allows leaves no room to add to it.
std::string hiddenNameFor(const std::string& name, int attempt,
                          std::size_t longest = kLinuxLongestName);

// Tells the user, through `notes`, that `shownName` has its new content under its name but
// that its directory could not be synced, so that a power cut may yet undo that.
void noteUnsyncedDirectory(ByteSink& notes, const std::string& shownName, int systemError);

// Fails with 76 when `systemError` is ENOENT and `directory` is gone.
void failIfDirectoryGone(int systemError, const std::string& directory, FailurePlace where);

// Fails with 76 when `systemError` is ENOENT and `directory` is gone, else as `step` says.
[[noreturn]] void failToOpen(FileStep step, int systemError, const std::string& directory,
                             FailurePlace where);

}  // namespace torvik::platform
