#pragma once

#include "runtime/text.hpp"

namespace torvik {

// The number text of `value`: a sign character ("-" or a space) and at most 7 significant
// digits in fixed form (" .5", " 12") or exponent form (" 1.234568E+07"). No trailing blank.
Text formatNumber(float value);

inline constexpr int kLongestNumberText = 13;

// The number text of `value` put at `out`, which has room for kLongestNumberText characters;
// returns the end of what it put.
char* putNumberText(char* out, float value) noexcept;

}  // namespace torvik
