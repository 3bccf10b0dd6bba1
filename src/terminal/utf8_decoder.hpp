#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace torvik::terminal {

// The first character of `bytes` as UTF-8: its length and its code point. Bytes that start
// no character (a stray continuation, an overlong form, a surrogate, a value past the last
// code point) give the count of bytes to skip and no code point; a character that the end
// of `bytes` cuts short gives length 0.
struct Utf8Character {
  std::size_t length = 0;
  std::optional<char32_t> codePoint;
};

Utf8Character decodeUtf8(std::string_view bytes);

}  // namespace torvik::terminal
