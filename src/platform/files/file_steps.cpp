/*
 * Wraps the system calls of loading and saving so that interruptions and short writes are dealt
 * with in one place. Calls that take a FailurePlace turn a failure into a fatal error, mostly
 * through failWith, which picks the number from the step and errno; openAt, writeAt and
 * Descriptor::close leave the failure to their caller. The rest makes hidden names for new files
 * and tells a missing directory from a missing file.
 */
#include "platform/files/file_steps.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "runtime/error_table.hpp"

namespace torvik::platform {

Descriptor::~Descriptor() {
  // A descriptor that was moved from or already closed holds -1 and is skipped.
  if (isOpen()) ::close(descriptor_);
}

int Descriptor::close() noexcept {
  // Given up before the call, so that the destructor cannot close the same number a second time,
  // even when this close fails.
  const int descriptor = std::exchange(descriptor_, -1);
  // Linux frees the descriptor even when close is interrupted; a retry could close another.
  if (::close(descriptor) == 0 || errno == EINTR) return 0;
  return errno;
}

Descriptor openAt(int directory, const std::string& path, int flags, mode_t mode) {
  for (;;) {
    const int descriptor = ::openat(directory, path.c_str(), flags | O_CLOEXEC, mode);
    // On failure the result is not open and errno still holds the reason, so the caller must read
    // it before making another call.
    if (descriptor >= 0 || errno != EINTR) return Descriptor(descriptor);
  }
}

void failWith(FileStep step, int systemError, FailurePlace where) {
  fail(fileErrorNumber(step, systemError), where, systemError);
}

struct stat statusOf(const Descriptor& file, FailurePlace where) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) failWith(FileStep::transfer, errno, where);
  return status;
}

int writeAt(const Descriptor& file, std::string_view bytes, off_t offset) noexcept {
  while (!bytes.empty()) {
    const ssize_t count = ::pwrite(file.get(), bytes.data(), bytes.size(), offset);
    if (count > 0) {
      // After a short write only the rest is tried again: 4096 of 10000 bytes taken leaves 5904,
      // to go 4096 further on.
      bytes.remove_prefix(static_cast<std::size_t>(count));
      offset += count;
    } else if (count == 0) {
      // Trying again after a write of nothing could loop forever, so it is reported as a result of
      // its own.
      return kDiskTookNothing;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

void writeAllAt(const Descriptor& file, std::string_view bytes, off_t offset, FailurePlace where) {
  const int result = writeAt(file, bytes, offset);
  // kDiskTookNothing is not an errno, so it has to be sorted out before failWith.
  if (result == kDiskTookNothing) fail(error::diskFull, where);
  if (result != 0) failWith(FileStep::transfer, result, where);
}

namespace {

// A directory removed while it is still a current directory has no links left.
bool directoryIsGone(const std::string& directory) {
  struct stat status {};
  // Other errors, such as EACCES, do not prove that the directory is gone.
  if (::stat(directory.c_str(), &status) != 0) return errno == ENOENT || errno == ENOTDIR;
  return status.st_nlink == 0;
}

void failUnlessDone(int systemError, FailurePlace where) {
  if (systemError != 0) failWith(FileStep::transfer, systemError, where);
}

}  // namespace

void syncFile(const Descriptor& file, FailurePlace where) {
  failUnlessDone(retryInterrupted([&file] { return ::fsync(file.get()); }), where);
}

void syncData(const Descriptor& file, FailurePlace where) {
  failUnlessDone(retryInterrupted([&file] { return ::fdatasync(file.get()); }), where);
}

void cutTo(const Descriptor& file, off_t length, FailurePlace where) {
  failUnlessDone(retryInterrupted([&file, length] { return ::ftruncate(file.get(), length); }),
                 where);
}

void closeFile(Descriptor& file, FailurePlace where) {
  if (const int systemError = file.close(); systemError != 0) {
    failWith(FileStep::transfer, systemError, where);
  }
}

std::size_t longestNameIn(const Descriptor& directory) noexcept {
  const long longest = ::fpathconf(directory.get(), _PC_NAME_MAX);
  // A result of -1 stands for no fixed limit as well as for a failure, and both take the Linux
  // limit.
  return longest > 0 ? static_cast<std::size_t>(longest) : kLinuxLongestName;
}

std::string hiddenNameFor(const std::string& name, int attempt, std::size_t longest) {
  constexpr std::string_view kSigns =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  auto bits =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (reinterpret_cast<std::uintptr_t>(&name) << 16) ^ (static_cast<std::uint64_t>(attempt) << 48);
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ULL;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBULL;
  constexpr std::size_t kAdded = 8;  // the dots and the six signs
  // With a limit of 255, a name of 255 bytes keeps 247, and the 8 added bring it back to 255. The
  // test on longest keeps the unsigned subtraction from wrapping.
  const std::size_t kept = longest > kAdded ? std::min(name.size(), longest - kAdded) : 0;
  std::string hidden(1, '.');
  hidden.append(name, 0, kept).append(1, '.');
  for (int sign = 0; sign < 6; ++sign) {
    // Takes the number apart in base 62, lowest digit first; six signs allow about 56.8 billion
    // endings.
    hidden += kSigns[bits % kSigns.size()];
    bits /= kSigns.size();
  }
  return hidden;
}

void noteUnsyncedDirectory(ByteSink& notes, const std::string& shownName, int systemError) {
  notes.write(shownName + " is saved, but its directory could not be synced (" +
              std::strerror(systemError) + "): a power cut may yet undo the save");
}

void failIfDirectoryGone(int systemError, const std::string& directory, FailurePlace where) {
  // The directory is looked at only after ENOENT; in other cases this returns and the caller goes
  // on to report its own error.
  if (systemError == ENOENT && directoryIsGone(directory)) fail(error::pathNotFound, where);
}

void failToOpen(FileStep step, int systemError, const std::string& directory, FailurePlace where) {
  // Has to come before failWith, which for ENOENT would blame the file, as with fileNotFound at
  // openForReading, and does not return.
  failIfDirectoryGone(systemError, directory, where);
  failWith(step, systemError, where);
}

}  // namespace torvik::platform
