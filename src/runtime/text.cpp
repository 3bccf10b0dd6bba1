/*
 * Builds texts from codes and other texts, passing arguments out of range to fail.
 */
#include "runtime/text.hpp"

#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik {

Text charText(int code) {
  if (code < 0 || code > 255) fail(error::illegalFunctionCall, place::charText);
  return Text(1, static_cast<char>(code));
}

Text repeatText(int count, const Text& text) {
  if (text.empty() || count < 0 || count > 32767) {
    fail(error::illegalFunctionCall, place::repeatText);
  }
  // Only the first character is repeated, hence the refusal of an empty text.
  return Text(static_cast<std::size_t>(count), text.front());
}

Text joinTexts(const Text& first, const Text& second) {
  return first + second;
}

}  // namespace torvik
