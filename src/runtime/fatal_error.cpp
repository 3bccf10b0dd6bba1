#include "runtime/fatal_error.hpp"

#include "runtime/error_table.hpp"

namespace torvik {

const char* FatalError::what() const noexcept {
  return errorMessage(number_).data();
}

void fail(int number, FailurePlace where) {
  throw FatalError(number, where);
}

}  // namespace torvik
