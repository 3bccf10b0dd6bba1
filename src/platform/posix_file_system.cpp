#include "platform/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_errors.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik::platform {

namespace {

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
  ~Descriptor() {
    if (isOpen()) ::close(descriptor_);
  }

  bool isOpen() const noexcept { return descriptor_ >= 0; }
  int get() const noexcept { return descriptor_; }

  // The errno of the close, 0 when it succeeded.
  int close() noexcept {
    const int descriptor = std::exchange(descriptor_, -1);
    // Linux frees the descriptor even when close is interrupted; a retry could close another.
    if (::close(descriptor) == 0 || errno == EINTR) return 0;
    return errno;
  }

 private:
  int descriptor_ = -1;
};

Descriptor openPath(const std::string& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (descriptor >= 0 || errno != EINTR) return Descriptor(descriptor);
  }
}

[[noreturn]] void failWith(FileStep step, int systemError, FailurePlace where) {
  fail(fileErrorNumber(step, systemError), where, systemError);
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A directory removed while it is still a current directory has no links left.
bool directoryIsGone(const std::string& directory) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0) return errno == ENOENT || errno == ENOTDIR;
  return status.st_nlink == 0;
}

[[noreturn]] void failToOpen(FileStep step, int systemError, const std::string& directory,
                             FailurePlace where) {
  if (systemError == ENOENT && directoryIsGone(directory)) fail(error::pathNotFound, where);
  failWith(step, systemError, where);
}

struct stat statusOf(const Descriptor& file, FailurePlace where) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) failWith(FileStep::transfer, errno, where);
  return status;
}

// Whether another open file holds a lock on `file` that conflicts with `lockType`. The editor
// takes no lock of its own; it honours those of other programs as a sharing violation.
bool lockedByAnother(const Descriptor& file, short lockType, FailurePlace where) {
  struct flock lock {};
  lock.l_type = lockType;
  lock.l_whence = SEEK_SET;
  if (::fcntl(file.get(), F_OFD_GETLK, &lock) == 0) return lock.l_type != F_UNLCK;
  // A file system without locks holds none to honour.
  if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return false;
  failWith(FileStep::transfer, errno, where);
}

void writeAll(const Descriptor& file, std::string_view bytes, FailurePlace where) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(file.get(), bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (count == 0) {
      fail(error::diskFull, where);
    } else if (errno != EINTR) {
      failWith(FileStep::transfer, errno, where);
    }
  }
}

void syncFile(const Descriptor& file, FailurePlace where) {
  while (::fsync(file.get()) != 0) {
    if (errno != EINTR) failWith(FileStep::transfer, errno, where);
  }
}

void closeFile(Descriptor& file, FailurePlace where) {
  if (const int systemError = file.close(); systemError != 0) {
    failWith(FileStep::transfer, systemError, where);
  }
}

// Makes a rename in `directory` itself durable. A directory that may not be read cannot be
// opened to be synced; the rename stands there all the same.
void syncDirectory(const std::string& directory) {
  const Descriptor handle = openPath(directory, O_RDONLY | O_DIRECTORY);
  if (!handle.isOpen()) {
    if (errno == EACCES) return;
    failWith(FileStep::transfer, errno, place::saveClose);
  }
  // Some file systems cannot sync a directory and say so with EINVAL.
  if (::fsync(handle.get()) != 0 && errno != EINVAL) {
    failWith(FileStep::transfer, errno, place::saveClose);
  }
}

// The file that `path` names through any symbolic links, so that a link stays a link and the
// file it points to is replaced. A link to a missing file ends the chain at that file.
std::string resolveLinks(std::string path) {
  constexpr int kMostLinks = 40;  // the kernel's own limit, so a loop was refused at opening
  for (int link = 0; link < kMostLinks; ++link) {
    std::array<char, 4096> target{};
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // Not a link, or not there: any failure other than these shows again at the creation.
    if (length < 0) return path;
    if (static_cast<std::size_t>(length) == target.size()) {
      failWith(FileStep::createFile, ENAMETOOLONG, place::saveCreate);
    }
    std::string next(target.data(), static_cast<std::size_t>(length));
    path = next.starts_with('/') ? std::move(next) : directoryOf(path) + "/" + next;
  }
  return path;
}

struct NewFile {
  Descriptor file;
  std::string path;
  int systemError = 0;  // why no file was made
};

// A file of a name no other file has, beside `target` as ".<name>.XXXXXX", with the
// permissions that the umask leaves of 0666, as any newly created file gets.
NewFile createBeside(const std::string& target) {
  std::string path = directoryOf(target) + "/." + baseNameOf(target) + ".XXXXXX";
  Descriptor file(::mkostemp(path.data(), O_CLOEXEC));
  if (!file.isOpen()) return {Descriptor(), std::string(), errno};
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(file.get(), 0666 & ~mask) != 0) {
    const int systemError = errno;
    ::unlink(path.c_str());
    return {Descriptor(), std::string(), systemError};
  }
  return {std::move(file), std::move(path), 0};
}

class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(Descriptor file) noexcept : file_(std::move(file)) {}

  std::size_t read(std::span<char> buffer) override {
    for (;;) {
      const ssize_t count = ::read(file_.get(), buffer.data(), buffer.size());
      if (count >= 0) return static_cast<std::size_t>(count);
      if (errno != EINTR) failWith(FileStep::transfer, errno, place::loadRead);
    }
  }

 private:
  Descriptor file_;  // closed unchecked: a file that was only read loses nothing
};

// The new content in a file of its own beside the target, renamed over the target at commit.
class ReplacementFile final : public OutputFile {
 public:
  ReplacementFile(NewFile created, std::string target) noexcept
      : file_(std::move(created.file)),
        path_(std::move(created.path)),
        target_(std::move(target)) {}
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() override {
    if (renamed_) return;
    file_ = Descriptor();
    // Nothing can be reported from here; the old file is untouched either way.
    ::unlink(path_.c_str());
  }

  // Gives the new file the owner, group and permissions of the old one; false when the owner
  // or group may not be given away, so that only a rewrite in place keeps them.
  bool takeAttributesOf(const struct stat& old) {
    const struct stat mine = statusOf(file_, place::saveCreate);
    if (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) {
      if (::fchown(file_.get(), old.st_uid, old.st_gid) != 0) {
        if (errno == EPERM) return false;
        failWith(FileStep::createFile, errno, place::saveCreate);
      }
    }
    if (::fchmod(file_.get(), old.st_mode & 07777) != 0) {
      failWith(FileStep::createFile, errno, place::saveCreate);
    }
    return true;
  }

  void write(std::string_view bytes) override { writeAll(file_, bytes, place::saveWrite); }

  void commit() override {
    syncFile(file_, place::saveClose);
    closeFile(file_, place::saveClose);
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
      failWith(FileStep::transfer, errno, place::saveClose);
    }
    renamed_ = true;
    syncDirectory(directoryOf(target_));
  }

 private:
  Descriptor file_;
  std::string path_;
  std::string target_;
  bool renamed_ = false;
};

// The old file rewritten where it stands: for a directory that takes no new file, and for a
// file that a rename would not replace as a whole (a device, a file of several names).
class InPlaceFile final : public OutputFile {
 public:
  InPlaceFile(Descriptor file, bool regular) noexcept : file_(std::move(file)), regular_(regular) {}

  void write(std::string_view bytes) override {
    cutOldContent();
    writeAll(file_, bytes, place::saveWrite);
  }

  void commit() override {
    cutOldContent();
    if (regular_) syncFile(file_, place::saveClose);
    closeFile(file_, place::saveClose);
  }

 private:
  // The old content goes just ahead of the first block written; devices have none to cut.
  void cutOldContent() {
    if (cut_ || !regular_) return;
    while (::ftruncate(file_.get(), 0) != 0) {
      if (errno != EINTR) failWith(FileStep::transfer, errno, place::saveWrite);
    }
    cut_ = true;
  }

  Descriptor file_;
  bool regular_;
  bool cut_ = false;
};

std::unique_ptr<OutputFile> rewriteInPlace(Descriptor old, const struct stat& status) {
  return std::make_unique<InPlaceFile>(std::move(old), S_ISREG(status.st_mode));
}

}  // namespace

PosixFileSystem::PosixFileSystem() {
  ::signal(SIGXFSZ, SIG_IGN);
}

std::unique_ptr<InputFile> PosixFileSystem::openForReading(std::string_view name) {
  const std::string path(name);
  Descriptor file = openPath(path, O_RDONLY);
  if (!file.isOpen()) {
    const int systemError = errno;
    failToOpen(FileStep::openForReading, systemError, directoryOf(path), place::loadOpen);
  }
  if (S_ISDIR(statusOf(file, place::loadOpen).st_mode)) {
    fail(error::pathFileAccessError, place::loadOpen, EISDIR);
  }
  if (lockedByAnother(file, F_RDLCK, place::loadOpen)) {
    fail(error::permissionDenied, place::loadOpen);
  }
  return std::make_unique<PosixInputFile>(std::move(file));
}

std::unique_ptr<OutputFile> PosixFileSystem::openForReplacing(std::string_view name) {
  const std::string path(name);
  // Opened without truncation, so that a file that refuses the save is left as it is.
  Descriptor old = openPath(path, O_WRONLY);
  std::optional<struct stat> oldStatus;
  if (old.isOpen()) {
    oldStatus = statusOf(old, place::saveOpen);
    if (lockedByAnother(old, F_WRLCK, place::saveOpen)) {
      fail(error::permissionDenied, place::saveOpen);
    }
    if (!S_ISREG(oldStatus->st_mode) || oldStatus->st_nlink > 1) {
      return rewriteInPlace(std::move(old), *oldStatus);
    }
  } else if (const int systemError = errno; systemError != ENOENT) {
    failWith(FileStep::openExisting, systemError, place::saveOpen);
  } else if (directoryIsGone(directoryOf(path))) {
    fail(error::pathNotFound, place::saveOpen);
  }

  const std::string target = resolveLinks(path);
  NewFile created = createBeside(target);
  if (!created.file.isOpen()) {
    if (oldStatus && refusesNewEntry(created.systemError)) {
      return rewriteInPlace(std::move(old), *oldStatus);
    }
    failToOpen(FileStep::createFile, created.systemError, directoryOf(target), place::saveCreate);
  }
  auto replacement = std::make_unique<ReplacementFile>(std::move(created), target);
  if (oldStatus && !replacement->takeAttributesOf(*oldStatus)) {
    replacement.reset();
    return rewriteInPlace(std::move(old), *oldStatus);
  }
  return replacement;
}

bool PosixFileSystem::exists(std::string_view name) {
  const std::string path(name);
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return true;
  if (errno == ENOENT) return false;
  failWith(FileStep::openExisting, errno, place::saveLookup);
}

}  // namespace torvik::platform
