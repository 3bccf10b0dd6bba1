#pragma once

#include <string_view>

namespace torvik::platform {

// The value of an environment variable, the empty view when it is unset; it stays valid as
// long as nothing changes the environment.
std::string_view environmentVariable(const char* name);

// This process's number.
long processId() noexcept;

}  // namespace torvik::platform
