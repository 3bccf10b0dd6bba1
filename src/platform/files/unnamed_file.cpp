/*
 * Builds a file whose content is complete and synced before its final name appears. write() must
 * come first: it makes the file, under a hidden name if it cannot go without one, and giveName()
 * then links that file to the name asked for. A taken name yields false and keeps the file, so
 * that another name can be tried; other failures to make, fill or link it throw. As long as
 * hiddenName_ is set, the destructor has a directory entry to remove.
 */
#include "platform/files/unnamed_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/error_table.hpp"
#include "runtime/path_names.hpp"

namespace torvik::platform {

namespace {

// The errors of a file system that makes no hard links.
bool refusesHardLinks(int systemError) {
  // EMLINK means that the file already has as many names as it may have.
  return systemError == EPERM || systemError == EOPNOTSUPP || systemError == EMLINK;
}

[[noreturn]] void refuseDirectory(const std::string& path, std::string why) {
  throw FatalError(error::pathFileAccessError, place::saveCreate)
      .because("the directory " + path + " " + std::move(why));
}

// Makes `path` and each missing directory above it for the user alone.
void makeDirectories(const std::string& path) {
  // For "/a/b" this makes "/a" and then "/a/b": the search starts at 1 to skip the root, and the
  // last round, with no slash left, takes the whole path. Directories that exist pass as EEXIST.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      failToOpen(FileStep::createFile, errno, directoryOf(prefix), place::saveCreate);
    }
    if (slash == std::string::npos) return;
  }
}

}  // namespace

mode_t allowedByUmask(mode_t mode) noexcept {
  // The umask can be read only by setting it. With 077 in that moment, a file that another thread
  // makes is closed to group and others. A mode of 0666 under a umask of 022 gives 0644.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mode & ~mask;
}

Descriptor openPrivateDirectory(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
  Descriptor directory = openAt(AT_FDCWD, path, kFlags);
  if (!directory.isOpen() && errno == ENOENT) {
    makeDirectories(path);
    directory = openAt(AT_FDCWD, path, kFlags);
  }
  if (!directory.isOpen()) {
    const int systemError = errno;
    struct stat link {};
    // O_NOFOLLOW has already refused a link as the last part of the path; this only finds the
    // clearer message. The errno was saved above because lstat may overwrite it.
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      refuseDirectory(path, "is a symbolic link");
    }
    failToOpen(FileStep::createFile, systemError, path, place::saveCreate);
  }
  // Checked on the open handle rather than the path, so that the directory examined is the one
  // returned.
  const struct stat status = statusOf(directory, place::saveCreate);
  if (status.st_uid != ::geteuid()) refuseDirectory(path, "belongs to another user");
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refuseDirectory(path, "may be written by other users");
  }
  return directory;
}

PosixUnnamedFile::PosixUnnamedFile(Descriptor directory, std::string shownDirectory,
                                   ByteSink& notes) noexcept
    : directory_(std::move(directory)), shownDirectory_(std::move(shownDirectory)), notes_(notes) {}

PosixUnnamedFile::~PosixUnnamedFile() {
  file_ = Descriptor();
  // Nothing can be reported from here, and the hidden file holds nothing that is not kept.
  if (!hiddenName_.empty()) ::unlinkat(directory_.get(), hiddenName_.c_str(), 0);
}

void PosixUnnamedFile::write(std::string_view content, mode_t mode) {
  held_.emplace();
  // Kept for linkUnnamed(), which may have to write it a second time.
  content_ = content;
  mode_ = mode;
  // O_EXCL is left out because with O_TMPFILE it would forbid linking the file later.
  file_ = openAt(directory_.get(), ".", O_TMPFILE | O_WRONLY, mode_);
  if (!file_.isOpen()) {
    if (!refusesUnnamedFiles(errno)) {
      failWith(FileStep::createFile, errno, place::saveCreate);
    }
    createHidden();
  }
  fill();
}

void PosixUnnamedFile::createHidden() {
  constexpr int kNameTries = 100;
  const std::size_t longest = longestNameIn(directory_);
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string hidden = hiddenNameFor("torvik-rescue", attempt, longest);
    // O_EXCL refuses a name that exists, so nothing is overwritten. Only EEXIST leads to another
    // try; any other error, or the hundredth taken name, is reported.
    file_ = openAt(directory_.get(), hidden, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode_);
    if (file_.isOpen()) {
      hiddenName_ = std::move(hidden);
      return;
    }
    if (errno != EEXIST) break;
  }
  failWith(FileStep::createFile, errno, place::saveCreate);
}

// A default access list of the directory may have widened what the umask allows.
void PosixUnnamedFile::fill() {
  const struct stat status = statusOf(file_, place::saveCreate);
  // fchmod is not subject to the umask, so the file ends with exactly mode_.
  if ((status.st_mode & 07777) != mode_ && ::fchmod(file_.get(), mode_) != 0) {
    failWith(FileStep::createFile, errno, place::saveCreate);
  }
  writeAllAt(file_, content_, 0, place::saveWrite);
  syncFile(file_, place::saveClose);
}

bool PosixUnnamedFile::giveName(std::string_view name) {
  const std::string target(name);
  const bool named = hiddenName_.empty() ? linkUnnamed(target) : linkHidden(target);
  // Synced only now that the entry exists; a failure becomes a note, since the file already has
  // its name.
  if (named) syncDirectory(target);
  return named;
}

// Through /proc, which every kernel with unnamed files has; where it is not mounted, the
// content goes once more into a file of a hidden name.
bool PosixUnnamedFile::linkUnnamed(const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
  // The /proc entry is itself a symbolic link; without AT_SYMLINK_FOLLOW the call would try to
  // link that entry and not the open file.
  if (::linkat(AT_FDCWD, self.c_str(), directory_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  // ENOENT can also mean that the target directory is gone; only when /proc/self/fd is missing
  // does the second way make sense.
  if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) {
    failWith(FileStep::transfer, errno, place::saveClose);
  }
  createHidden();
  fill();
  return linkHidden(name);
}

bool PosixUnnamedFile::linkHidden(const std::string& name) {
  const int directory = directory_.get();
  if (::linkat(directory, hiddenName_.c_str(), directory, name.c_str(), 0) == 0) {
    ::unlinkat(directory, hiddenName_.c_str(), 0);  // a leftover is only a second name
  } else if (errno == EEXIST) {
    return false;
  } else if (!refusesHardLinks(errno)) {
    failWith(FileStep::transfer, errno, place::saveClose);
  } else if (::renameat2(directory, hiddenName_.c_str(), directory, name.c_str(),
                         RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return false;
    failWith(FileStep::transfer, errno, place::saveClose);
  }
  // Cleared after either way, so that the destructor does not unlink a name this object has given
  // up.
  hiddenName_.clear();
  return true;
}

// Some file systems cannot sync a directory and say so with EINVAL.
void PosixUnnamedFile::syncDirectory(const std::string& name) {
  const int systemError = retryInterrupted([this] { return ::fsync(directory_.get()); });
  if (systemError == 0 || systemError == EINVAL) return;
  // For the directory "saves" and the name "a" the note shows "saves/a"; for "." it shows just
  // "a".
  const std::string shown = shownDirectory_ == "." ? name : shownDirectory_ + "/" + name;
  noteUnsyncedDirectory(notes_, shown, systemError);
}

}  // namespace torvik::platform
