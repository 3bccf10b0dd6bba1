/*
 * Thin wrappers over the process's environment and its number.
 */
#include "platform/files/environment_variables.hpp"

#include <unistd.h>

#include <cstdlib>

namespace torvik::platform {

std::string_view environmentVariable(const char* name) {
  // Null must be caught here, because a string view cannot be built from a null pointer.
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

long processId() noexcept {
  return static_cast<long>(::getpid());
}

}  // namespace torvik::platform
