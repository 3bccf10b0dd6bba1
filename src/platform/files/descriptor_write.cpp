/*
 * Writes to a stream descriptor in a loop and sleeps in poll whenever a non-blocking descriptor
 * can take no more, instead of spinning.
 */
#include "platform/files/descriptor_write.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/error_table.hpp"

namespace torvik::platform {

void waitUntilReady(int descriptor, short events) {
  pollfd watch{descriptor, events, 0};
  // The timeout of -1 waits without limit; a signal only starts the wait again.
  while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
  }
}

void writeFully(int descriptor, std::string_view bytes, FailurePlace where) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written > 0) {
      // After a short write only the remainder is offered again.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitUntilReady(descriptor, POLLOUT);
    } else {
      fail(error::deviceIoError, where, errno);
    }
  }
}

}  // namespace torvik::platform
