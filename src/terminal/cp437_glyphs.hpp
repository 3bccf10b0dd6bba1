#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace torvik::terminal {

// The Unicode character that shows code page 437 `code`; code 0 shows as a space.
char32_t cp437ToUnicode(std::uint8_t code);

// Whether `code` shows nothing but its background: nothing, a space, or the no-break space.
constexpr bool isBlankCode(std::uint8_t code) {
  return code == 0 || code == ' ' || code == 255;
}

// Writes the UTF-8 form of the glyph of `code` to the front of `bytes`; returns its length.
std::size_t cp437ToUtf8(std::uint8_t code, std::array<char, 3>& bytes);

// The code page 437 code whose glyph is `character`, if it has one.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);

// A printable ASCII character that looks most like `code`, for terminals without Unicode.
char asciiStandIn(std::uint8_t code);

}  // namespace torvik::terminal
