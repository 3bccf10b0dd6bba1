#include "platform/files/environment_variables.hpp"

#include <cstdlib>

namespace torvik::platform {

std::string_view environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

}  // namespace torvik::platform
