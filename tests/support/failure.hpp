#pragma once

#include <functional>

#include "runtime/fatal_error.hpp"

namespace torvik::testing {

// The error number that `action` failed with, 0 when it did not fail.
inline int failureNumber(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& failure) {
    return failure.number();
  }
  return 0;
}

}  // namespace torvik::testing
