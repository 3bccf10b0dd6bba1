#pragma once

#include <cstdint>
#include <optional>

namespace torvik::terminal {

// The Unicode character that shows code page 437 `code`; code 0 shows as a space.
char32_t cp437ToUnicode(std::uint8_t code);

// The code page 437 code whose glyph is `character`, if it has one.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);

// A printable ASCII character that looks most like `code`, for terminals without Unicode.
char asciiStandIn(std::uint8_t code);

}  // namespace torvik::terminal
