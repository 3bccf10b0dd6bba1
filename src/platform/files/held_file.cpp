#include "platform/files/held_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/files/file_steps.hpp"
#include "platform/files/unnamed_file.hpp"
#include "runtime/error_table.hpp"
#include "runtime/path_names.hpp"

namespace torvik::platform {

namespace {

// Far beyond a journal: a file at the name that is larger is not read whole.
constexpr std::size_t kLargestRead = std::size_t{1} << 20;
// A name that is made and removed by others meanwhile is looked at again, so often.
constexpr int kTries = 8;

enum class Lock { taken, heldByAnother, unknown };

Lock lockWhole(const Descriptor& file) {
  struct flock lock = lockOf(F_WRLCK, 0, 0);
  while (::fcntl(file.get(), F_OFD_SETLK, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES) return Lock::heldByAnother;
    if (errno != EINTR) return Lock::unknown;
  }
  return Lock::taken;
}

std::string readFrom(const Descriptor& file, std::size_t most) {
  std::string content;
  std::array<char, 8192> buffer{};
  while (content.size() < most) {
    const ssize_t count =
        ::pread(file.get(), buffer.data(), buffer.size(), static_cast<off_t>(content.size()));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return content;
}

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

HoldOutcome foreign(std::string why) {
  HoldOutcome outcome;
  outcome.found = HoldOutcome::Found::foreign;
  outcome.problem = FatalError(error::pathFileAccessError, place::editLock).because(std::move(why));
  return outcome;
}

HoldOutcome holderUnknown(std::string why) {
  HoldOutcome outcome = foreign(std::move(why));
  outcome.found = HoldOutcome::Found::holderUnknown;
  return outcome;
}

HoldOutcome refused(const FatalError& failure) {
  HoldOutcome outcome;
  outcome.found = HoldOutcome::Found::refused;
  outcome.problem = failure;
  return outcome;
}

// A new file's name is synced with its first content that has to last, not at its making, so
// that a run that writes nothing pays no sync.
class PosixHeldFile final : public HeldFile {
 public:
  PosixHeldFile(Descriptor file, std::string path, bool nameSynced) noexcept
      : file_(std::move(file)), path_(std::move(path)), nameSynced_(nameSynced) {}

  void writeSynced(std::string_view bytes, std::size_t offset) override {
    writeAllAt(file_, bytes, static_cast<off_t>(offset), place::journalWrite);
    syncData(file_, place::journalWrite);
    if (nameSynced_) return;
    const Descriptor directory = openAt(AT_FDCWD, directoryOf(path_), O_RDONLY | O_DIRECTORY);
    // Some file systems cannot sync a directory and say so with EINVAL.
    if (directory.isOpen() && ::fsync(directory.get()) != 0 && errno != EINVAL) {
      failWith(FileStep::transfer, errno, place::journalWrite);
    }
    nameSynced_ = true;
  }

  // Only while the name is still this file's: nobody else removes it while it is held, but a
  // user may have.
  void remove() noexcept override {
    struct stat held {};
    struct stat named {};
    if (::fstat(file_.get(), &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
        sameFile(held, named)) {
      ::unlink(path_.c_str());
    }
  }

 private:
  Descriptor file_;  // closed unchecked: what matters was synced
  std::string path_;
  bool nameSynced_;
};

// Empty while it is not a file of the user's own that only the user may use; else why not.
std::string whyNotPrivate(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return "it is not an ordinary file";
  if (status.st_uid != ::geteuid()) return "it belongs to another user";
  if ((status.st_mode & 077) != 0) return "others may read or write it";
  return {};
}

// The mark of a file that its maker could not lock: its maker may be running still, and
// nobody can tell, so it is never taken for one left behind.
constexpr mode_t kUnlockedMark = S_ISVTX;

// A file found at the name; none when it went away meanwhile. A live holder is told whatever
// the file's number of names: a file system in user space keeps a removed name that is still
// open as a hidden one, so that the held file shows two.
std::optional<HoldOutcome> holdFound(Descriptor file, const std::string& path) {
  const struct stat status = statusOf(file, place::editLock);
  if (std::string why = whyNotPrivate(status); !why.empty()) return foreign(std::move(why));
  if ((status.st_mode & kUnlockedMark) != 0) return holderUnknown("its maker could not lock it");
  HoldOutcome outcome;
  const Lock lock = lockWhole(file);
  if (lock == Lock::unknown) return holderUnknown("its lock cannot be tested");
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || !sameFile(named, status)) return std::nullopt;
  if (lock == Lock::heldByAnother) {
    outcome.found = HoldOutcome::Found::heldByAnother;
    outcome.content = readFrom(file, 4096);
    return outcome;
  }
  if (status.st_nlink != 1) return foreign("it has more than one name");
  outcome.found = HoldOutcome::Found::leftBehind;
  outcome.content = readFrom(file, kLargestRead);
  outcome.file = std::make_unique<PosixHeldFile>(std::move(file), path, true);
  return outcome;
}

// The new file, locked and filled, not yet at `name`; the hidden name it has meanwhile where
// the file system makes no unnamed files, else "". A file that cannot be locked is marked so,
// and `lockError` is the errno of the lock.
Descriptor makeLocked(const Descriptor& directory, std::string_view start, std::string& hidden,
                      int& lockError) {
  Descriptor file = openAt(directory.get(), ".", O_TMPFILE | O_RDWR, 0600);
  for (int attempt = 0; !file.isOpen() && refusesUnnamedFiles(errno) && attempt < kTries;
       ++attempt) {
    hidden = hiddenNameFor("torvik-journal", attempt);
    file = openAt(directory.get(), hidden, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (!file.isOpen() && errno != EEXIST) break;
  }
  if (!file.isOpen()) failWith(FileStep::createFile, errno, place::saveCreate);
  // A default access list of the directory may have widened the mode.
  if (::fchmod(file.get(), 0600) != 0) failWith(FileStep::createFile, errno, place::saveCreate);
  if (lockWhole(file) != Lock::taken) {
    lockError = errno;
    // Without the mark it would look left behind to the next editor, whose lock may work.
    ::fchmod(file.get(), 0600 | kUnlockedMark);
  }
  writeAllAt(file, start, 0, place::saveWrite);
  return file;
}

// Gives the new file its name; false when the name is taken.
bool giveName(const Descriptor& directory, const Descriptor& file, const std::string& hidden,
              const std::string& name) {
  int result = 0;
  if (hidden.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(file.get());
    result = ::linkat(AT_FDCWD, self.c_str(), directory.get(), name.c_str(), AT_SYMLINK_FOLLOW);
  } else {
    result = ::linkat(directory.get(), hidden.c_str(), directory.get(), name.c_str(), 0);
    ::unlinkat(directory.get(), hidden.c_str(), 0);
  }
  if (result != 0 && errno == EEXIST) return false;
  if (result != 0) failWith(FileStep::transfer, errno, place::saveClose);
  return true;
}

// The file made under a hidden name, held again through the name it has now: a file system in
// user space may know the two names as two files, each with locks of its own, so that a lock
// taken through the hidden name would not be seen through the other. The first descriptor
// goes, and with it the hidden name that such a file system keeps while it is open.
Descriptor lockedByName(const Descriptor& directory, Descriptor file, const std::string& name) {
  Descriptor named = openAt(directory.get(), name, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  struct stat made {};
  struct stat found {};
  if (!named.isOpen() || ::fstat(file.get(), &made) != 0 || ::fstat(named.get(), &found) != 0 ||
      !sameFile(made, found) || lockWhole(named) != Lock::taken) {
    return file;
  }
  return named;
}

std::optional<HoldOutcome> makeHeld(const std::string& path, std::string_view start,
                                    bool privateDirectory) {
  const std::string directoryPath = directoryOf(path);
  const Descriptor directory = privateDirectory
                                   ? openPrivateDirectory(directoryPath)
                                   : openAt(AT_FDCWD, directoryPath, O_RDONLY | O_DIRECTORY);
  if (!directory.isOpen()) {
    failToOpen(FileStep::createFile, errno, directoryPath, place::saveCreate);
  }
  std::string hidden;
  int lockError = 0;
  Descriptor file = makeLocked(directory, start, hidden, lockError);
  const std::string name(baseNameOf(path));
  if (!giveName(directory, file, hidden, name)) return std::nullopt;
  if (!hidden.empty() && lockError == 0) file = lockedByName(directory, std::move(file), name);
  HoldOutcome outcome;
  outcome.found = HoldOutcome::Found::made;
  if (lockError != 0)
    outcome.problem = FatalError(error::permissionDenied, place::editLock, lockError);
  outcome.file = std::make_unique<PosixHeldFile>(std::move(file), path, false);
  return outcome;
}

// One look at the name: none when what was there went away meanwhile, or another process
// gave a new file the name first.
std::optional<HoldOutcome> holdOnce(const std::string& path, std::string_view start,
                                    bool privateDirectory) {
  Descriptor file = openAt(AT_FDCWD, path, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  const int systemError = errno;
  if (file.isOpen()) return holdFound(std::move(file), path);
  struct stat status {};
  if (systemError != ENOENT && ::lstat(path.c_str(), &status) == 0) {
    if (S_ISLNK(status.st_mode)) return foreign("it is a symbolic link");
    const std::string why = whyNotPrivate(status);
    return foreign(why.empty() ? "it cannot be opened" : why);
  }
  if (start.empty()) return HoldOutcome{HoldOutcome::Found::absent, nullptr, {}, {}};
  if (systemError != ENOENT) {
    failToOpen(FileStep::createFile, systemError, directoryOf(path), place::saveCreate);
  }
  return makeHeld(path, start, privateDirectory);
}

}  // namespace

HoldOutcome holdFileAt(const std::string& path, std::string_view start, bool privateDirectory) {
  try {
    for (int attempt = 0; attempt < kTries; ++attempt) {
      if (std::optional<HoldOutcome> outcome = holdOnce(path, start, privateDirectory)) {
        return std::move(*outcome);
      }
    }
    return foreign("it is made and removed again all the time");
  } catch (const FatalError& failure) {
    return refused(failure);
  }
}

}  // namespace torvik::platform
