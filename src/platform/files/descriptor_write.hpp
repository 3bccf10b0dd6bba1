#pragma once

#include <string_view>

#include "runtime/fatal_error.hpp"

namespace torvik::platform {

// Waits until `descriptor` is ready for `events` (poll's POLLIN, POLLOUT), however often
// interrupted.
void waitUntilReady(int descriptor, short events);

// Writes every byte to a stream descriptor, waiting while it is full; fatal error 57 at
// `where` when the stream fails.
void writeFully(int descriptor, std::string_view bytes, FailurePlace where);

}  // namespace torvik::platform
