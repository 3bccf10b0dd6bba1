#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/text.hpp"

namespace torvik {

// The number text of `value`: a sign character ("-" or a space) and at most 7 significant
// digits in fixed form (" .5", " 12") or exponent form (" 1.234568E+07"). No trailing blank.
Text formatNumber(float value);

// How many characters of a field, from the start of the number on, parseNumber looks at.
inline constexpr std::size_t kExaminedNumberLength = 255;

// The value of one numeric field; fatal error 6 (overflow) or 13 (type mismatch). Text that
// is not a number gives 0.
float parseNumber(std::string_view field);

}  // namespace torvik
