#include "platform/files/replacement_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/files/attribute_copy.hpp"
#include "runtime/error_table.hpp"

namespace torvik::platform {

namespace {

constexpr int kNameTries = 100;
// Far beyond any level: a replaced file that is larger is not read back.
constexpr std::size_t kLargestReplaced = std::size_t{16} << 20;

bool refusesExchange(int systemError) {
  return systemError == EINVAL || systemError == ENOSYS || systemError == EOPNOTSUPP;
}

}  // namespace

ReplacementFile::ReplacementFile(TargetDirectory directory, std::string name, std::string shownName,
                                 ByteSink& notes) noexcept
    : directory_(std::move(directory)),
      name_(std::move(name)),
      shownName_(std::move(shownName)),
      notes_(notes) {}

ReplacementFile::~ReplacementFile() {
  file_ = Descriptor();
  // Nothing can be reported from here; the old file is untouched either way.
  if (!hiddenName_.empty()) ::unlinkat(directory_.handle.get(), hiddenName_.c_str(), 0);
}

// With the permissions that the umask leaves of 0666, as any newly created file gets.
int ReplacementFile::create() {
  file_ = openAt(directory_.handle.get(), ".", O_TMPFILE | O_WRONLY, 0666);
  if (file_.isOpen()) return 0;
  if (!refusesUnnamedFiles(errno)) return errno;
  return createNamed();
}

template <typename Attempt>
int ReplacementFile::takeHiddenName(Attempt tryName) {
  if (!held_) held_.emplace();
  int systemError = EEXIST;
  const std::size_t longest = longestNameIn(directory_.handle);
  for (int attempt = 0; attempt < kNameTries && systemError == EEXIST; ++attempt) {
    std::string hidden = hiddenNameFor(name_, attempt, longest);
    if (tryName(hidden)) {
      hiddenName_ = std::move(hidden);
      return 0;
    }
    systemError = errno;
  }
  held_.reset();
  return systemError;
}

int ReplacementFile::createNamed() {
  return takeHiddenName([this](const std::string& hidden) {
    file_ = openAt(directory_.handle.get(), hidden, O_WRONLY | O_CREAT | O_EXCL, 0666);
    return file_.isOpen();
  });
}

bool ReplacementFile::takeOwnerAndModeOf(const struct stat& old) {
  const struct stat mine = statusOf(file_, place::saveCreate);
  if (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) {
    if (::fchown(file_.get(), old.st_uid, old.st_gid) != 0) {
      if (errno == EPERM) return false;
      failWith(FileStep::createFile, errno, place::saveCreate);
    }
  }
  if ((mine.st_mode & 07777) != (old.st_mode & 07777) &&
      ::fchmod(file_.get(), old.st_mode & 07777) != 0) {
    failWith(FileStep::createFile, errno, place::saveCreate);
  }
  return true;
}

void ReplacementFile::takeAttributesOf(const Descriptor& old) {
  lost_ = copyAttributes(old.get(), file_.get());
}

void ReplacementFile::commit() {
  writeOut();
  if (hiddenName_.empty() && !linkUnnamed()) {
    // No way to give the unnamed file a name: the content goes once more into a named one.
    if (const int systemError = createNamed(); systemError != 0) {
      failWith(FileStep::createFile, systemError, place::saveCreate);
    }
    writeOut();
  }
  closeFile(file_, place::saveClose);
  if (!watching_ || !exchangeWithTarget()) {
    if (::renameat(directory_.handle.get(), hiddenName_.c_str(), directory_.handle.get(),
                   name_.c_str()) != 0) {
      failWith(FileStep::transfer, errno, place::saveClose);
    }
  }
  hiddenName_.clear();
  held_.reset();
  // From here on the level is saved: a directory that fails to sync only makes it less sure
  // to outlast a power cut, and the user is told so. Some file systems cannot sync a directory
  // and say so with EINVAL.
  if (directory_.syncs) {
    const int systemError = retryInterrupted([this] { return ::fsync(directory_.handle.get()); });
    if (systemError != 0 && systemError != EINVAL) {
      noteUnsyncedDirectory(notes_, shownName_, systemError);
    }
  }
  for (const std::string& line : lost_) {
    notes_.write(shownName_ + " was saved without " + line);
  }
}

void ReplacementFile::writeOut() {
  writeAllAt(file_, content_, 0, place::saveWrite);
  syncFile(file_, place::saveClose);
}

// By the descriptor itself where the kernel lets the file's opener do that, which spares the
// walk through /proc; else through /proc, which every kernel with unnamed files has. False when
// neither can.
bool ReplacementFile::linkUnnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
  const int systemError = takeHiddenName([this, &self](const std::string& hidden) {
    const int directory = directory_.handle.get();
    if (::linkat(file_.get(), "", directory, hidden.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    return ::linkat(AT_FDCWD, self.c_str(), directory, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
  if (systemError == 0) return true;
  if (systemError == ENOENT) return false;
  failWith(FileStep::transfer, systemError, place::saveClose);
}

// The new file and whatever is at the name swap places, so that what the save replaced, even
// a file that another program put there a moment before, stays open to be looked at; where
// nothing is at the name, the new file takes it only while it is free. False where the file
// system swaps no names, for a plain rename.
bool ReplacementFile::exchangeWithTarget() {
  const int directory = directory_.handle.get();
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    if (::renameat2(directory, hiddenName_.c_str(), directory, name_.c_str(), RENAME_EXCHANGE) ==
        0) {
      replaced_ = openAt(directory, hiddenName_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
      replacedKnown_ = replaced_.isOpen();
      ::unlinkat(directory, hiddenName_.c_str(), 0);
      return true;
    }
    if (errno == ENOENT && ::renameat2(directory, hiddenName_.c_str(), directory, name_.c_str(),
                                       RENAME_NOREPLACE) == 0) {
      replacedKnown_ = true;
      return true;
    }
    if (errno == EEXIST) continue;  // made by another meanwhile: swapped on the next try
    if (refusesExchange(errno)) return false;
    failWith(FileStep::transfer, errno, place::saveClose);
  }
  return false;
}

std::optional<std::string> ReplacementFile::replacedContent() {
  if (!replacedKnown_) return std::nullopt;
  std::string content;
  std::array<char, 8192> buffer{};
  while (replaced_.isOpen()) {
    const ssize_t count = ::read(replaced_.get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 || content.size() > kLargestReplaced) return std::nullopt;
    if (count == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return content;
}

}  // namespace torvik::platform
