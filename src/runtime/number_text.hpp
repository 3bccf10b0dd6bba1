#pragma once

#include "runtime/text.hpp"

namespace torvik {

// The number text of `value`: a sign character ("-" or a space) and at most 7 significant
// digits in fixed form (" .5", " 12") or exponent form (" 1.234568E+07"). No trailing blank.
Text formatNumber(float value);

}  // namespace torvik
