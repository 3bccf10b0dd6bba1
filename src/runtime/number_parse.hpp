#pragma once

#include <cstddef>
#include <string_view>

namespace torvik {

// How many characters of a field, from the start of the number on, parseNumber looks at.
inline constexpr std::size_t kExaminedNumberLength = 255;

// The value of one numeric field; fatal error 6 (overflow) or 13 (type mismatch). Text that
// is not a number gives 0.
float parseNumber(std::string_view field);

}  // namespace torvik
