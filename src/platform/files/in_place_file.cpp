#include "platform/files/in_place_file.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/signals_held.hpp"
#include "runtime/error_table.hpp"

namespace torvik::platform {

void InPlaceFile::commit() {
  const std::string old = oldContent();
  reserveRoom(old.size());
  // A signal that ends the program waits until the file holds one whole level again.
  const SignalsHeld held;
  try {
    rewrite(old.size());
  } catch (const FatalError&) {
    putBack(old);
    throw;
  }
  file_ = Descriptor();  // closed unchecked: the sync has reported what the close could
}

// A read that comes back short has met the end of a regular file.
std::string InPlaceFile::oldContent() const {
  std::string old(static_cast<std::size_t>(oldSize_) + 1, '\0');
  std::size_t length = 0;
  for (;;) {
    if (length == old.size()) old.resize(2 * old.size());
    const ssize_t count =
        ::pread(file_.get(), old.data() + length, old.size() - length, static_cast<off_t>(length));
    if (count >= 0) {
      length += static_cast<std::size_t>(count);
      if (length < old.size()) break;
    } else if (errno != EINTR) {
      failWith(FileStep::transfer, errno, place::saveWrite);
    }
  }
  old.resize(length);
  return old;
}

// Only what goes beyond the old length needs room that the file does not have yet. With the
// size kept, the reservation changes nothing that a reader sees; the file-size limit is asked
// for on its own, since such a reservation does not meet it.
void InPlaceFile::reserveRoom(std::size_t oldLength) const {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      content_.size() > limit.rlim_cur) {
    fail(error::diskFull, place::saveWrite);
  }
  if (content_.size() <= oldLength) return;
  const int systemError = retryInterrupted([this, oldLength] {
    return ::fallocate(file_.get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(oldLength),
                       static_cast<off_t>(content_.size() - oldLength));
  });
  // Where the file system cannot reserve, a full disk shows while writing, and the old
  // content is put back.
  if (systemError == 0 || systemError == EOPNOTSUPP || systemError == ENOSYS) return;
  failWith(FileStep::transfer, systemError, place::saveWrite);
}

void InPlaceFile::rewrite(std::size_t oldLength) const {
  writeAllAt(file_, content_, 0, place::saveWrite);
  if (content_.size() < oldLength) {
    // The new bytes are on the disk before the cut can be.
    syncData(file_, place::saveClose);
    cutTo(file_, static_cast<off_t>(content_.size()), place::saveClose);
  }
  syncFile(file_, place::saveClose);
}

// Once, and quietly: the failure that is being reported is the one that counts.
void InPlaceFile::putBack(const std::string& old) const noexcept {
  [[maybe_unused]] const int written = writeAt(file_, old, 0);
  [[maybe_unused]] const int cut = ::ftruncate(file_.get(), static_cast<off_t>(old.size()));
  ::fsync(file_.get());
}

}  // namespace torvik::platform
