#pragma once

#include <functional>
#include <optional>

#include "runtime/fatal_error.hpp"

namespace torvik::testing {

// The failure that `action` threw, none when it did not fail.
inline std::optional<FatalError> failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& failure) {
    return failure;
  }
  return std::nullopt;
}

// The error number that `action` failed with, 0 when it did not fail.
inline int failureNumber(const std::function<void()>& action) {
  const std::optional<FatalError> failure = failureOf(action);
  return failure ? failure->number() : 0;
}

}  // namespace torvik::testing
