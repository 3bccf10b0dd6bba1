/*
 * Carries bytes between the program and its standard descriptors. Input is read straight into the
 * caller's buffer, while output gathers in a buffer that goes out when the next bytes do not fit,
 * on a flush, or at destruction. Both sides turn a system error into a FatalError; the sink also
 * keeps its first one and throws it again in place of any further write.
 */
#include "platform/files/stdio_streams.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/files/descriptor_write.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik::platform {

namespace {

constexpr std::size_t kOutputBufferSize = std::size_t{64} * 1024;

}  // namespace

bool fillClosedStandardStreams() noexcept {
  constexpr std::array<int, 3> kStandard = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  for (const int descriptor : kStandard) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, which is this one: the ones below are open by now. Not closed
    // on exec, as a standard stream is not.
    const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != descriptor) return false;
  }
  return true;
}

std::size_t DescriptorSource::read(std::span<char> buffer) {
  for (;;) {
    if (wait_ != nullptr) wait_->waitUntilReadable(descriptor_);
    const ssize_t count = ::read(descriptor_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    // A non-blocking descriptor with nothing to read yet ends up here; waiting for POLLIN keeps
    // the loop from spinning.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitUntilReady(descriptor_, POLLIN);
      continue;
    }
    throw FatalError(error::deviceIoError, place::standardInput, errno)
        .during(Activity::readingInput, "standard input");
  }
}

DescriptorSink::DescriptorSink(int descriptor, std::size_t capacity, FailurePlace where,
                               std::string name)
    : descriptor_(descriptor), where_(where), name_(std::move(name)) {
  buffer_.reserve(capacity);
}

DescriptorSink::~DescriptorSink() {
  try {
    flush();
  } catch (const FatalError&) {
    // Destruction runs after the report; a stream that failed there has nothing to add.
  }
}

void DescriptorSink::write(std::string_view bytes) {
  // With a capacity of 4096 and 4000 bytes held, 100 more first send the 4000 out and are then
  // buffered, so the buffer never reallocates. Flushing first also keeps the order when a large
  // block bypasses the buffer below.
  if (buffer_.size() + bytes.size() > buffer_.capacity()) flush();
  if (bytes.size() >= buffer_.capacity()) {
    writeAll(bytes);
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void DescriptorSink::flush() {
  if (buffer_.empty()) return;
  try {
    writeAll({buffer_.data(), buffer_.size()});
  } catch (const FatalError&) {
    // Emptied on failure too, so that the destructor's flush finds nothing to try again.
    buffer_.clear();
    throw;
  }
  buffer_.clear();
}

void DescriptorSink::writeAll(std::string_view bytes) {
  if (failure_) throw *failure_;
  try {
    writeFully(descriptor_, bytes, where_);
  } catch (FatalError& failure) {
    // Added before the copy is stored, so that each repeat names the stream as well.
    failure.during(Activity::writingOutput, name_);
    failure_ = failure;
    throw;
  }
}

StandardStreams::StandardStreams()
    : inputIsTerminal_(::isatty(STDIN_FILENO) == 1),
      outputIsTerminal_(::isatty(STDOUT_FILENO) == 1),
      input_(STDIN_FILENO),
      output_(STDOUT_FILENO, kOutputBufferSize, place::standardOutput, "standard output"),
      error_(STDERR_FILENO, 4096, place::standardError, "standard error") {}

}  // namespace torvik::platform
