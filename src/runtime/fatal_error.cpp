/*
 * Fills in a failure's activity, file and reason after its construction, and throws new failures.
 * The setters return the object itself, so calls can be chained.
 */
#include "runtime/fatal_error.hpp"

#include <utility>

#include "runtime/error_table.hpp"

namespace torvik {

const char* FatalError::what() const noexcept {
  return errorMessage(number_).data();
}

FatalError& FatalError::during(Activity activity, std::string_view file) {
  if (activity_ != Activity::unknown) return *this;
  activity_ = activity;
  file_ = file;
  return *this;
}

// A later reason replaces an earlier one, unlike the activity.
FatalError& FatalError::because(std::string reason) {
  reason_ = std::move(reason);
  return *this;
}

void fail(int number, FailurePlace where, int systemError) {
  throw FatalError(number, where, systemError);
}

}  // namespace torvik
