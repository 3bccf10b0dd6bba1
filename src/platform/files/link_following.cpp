#include "platform/files/link_following.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/files/file_steps.hpp"
#include "runtime/error_table.hpp"
#include "runtime/path_names.hpp"

namespace torvik::platform {

namespace {

constexpr std::string_view kSharedDirectory = "in a directory that everyone may write to";

// Whether `entry` of the directory of `path` belongs to a neighbour: another user than this
// one and than the directory's owner, in a sticky directory that everyone may write to.
bool isNeighbours(const std::string& path, const struct stat& entry) {
  struct stat directory {};
  if (::stat(directoryOf(path).c_str(), &directory) != 0) return false;
  const bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return shared && entry.st_uid != ::geteuid() && entry.st_uid != directory.st_uid;
}

// The target of the link `path`, or nothing when `path` is not a link (or not there).
bool readLink(const std::string& path, std::string& target) {
  std::array<char, 4096> text{};
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  if (length < 0) return false;
  if (static_cast<std::size_t>(length) == text.size()) {
    failWith(FileStep::createFile, ENAMETOOLONG, place::saveCreate);
  }
  target.assign(text.data(), static_cast<std::size_t>(length));
  return true;
}

// Walks the chain of links from `path` to the name at its end, refusing a neighbour's link.
std::string walkLinks(std::string path, const std::string& shownName) {
  constexpr int kMostLinks = 40;  // the kernel's own limit, so a loop is refused at opening
  for (int link = 0; link < kMostLinks; ++link) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    if (isNeighbours(path, status)) {
      throw FatalError(error::pathFileAccessError, place::saveOpen)
          .because(shownName + " leads through a symbolic link of another user " +
                   std::string(kSharedDirectory));
    }
    std::string next;
    if (!readLink(path, next)) return path;
    path = next.starts_with('/') ? std::move(next) : directoryOf(path).append("/").append(next);
  }
  return path;
}

}  // namespace

std::string followLinks(const std::string& path) {
  std::string end = walkLinks(path, path);
  const Descriptor followed = openAt(AT_FDCWD, path, O_PATH);
  if (!followed.isOpen()) {
    // The kernel's own refusal of a neighbour's link, or a loop; a missing file is created.
    if (errno != ENOENT) failWith(FileStep::openExisting, errno, place::saveOpen);
    return end;
  }
  std::string real;
  if (readLink("/proc/self/fd/" + std::to_string(followed.get()), real)) return real;
  return end;  // without /proc the walk's end is the best there is
}

void refuseNeighboursFile(const std::string& path, const struct stat& file,
                          const std::string& shownName) {
  if (!isNeighbours(path, file)) return;
  throw FatalError(error::pathFileAccessError, place::saveOpen)
      .because(shownName + " belongs to another user " + std::string(kSharedDirectory));
}

}  // namespace torvik::platform
