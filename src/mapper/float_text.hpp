#pragma once

#include <string>

namespace torvik::mapper {

// The shortest decimal that reads back as exactly `value` in single precision.
std::string shortestText(float value);

// "column C, row R", each as its shortest text.
std::string positionText(float column, float row);

// A decimal that reads back as exactly `value` both when read straight to single precision
// and when read as a double that is then rounded to single precision: the shortest one,
// unless that double rounding would change it.
std::string exactNumberText(float value);

}  // namespace torvik::mapper
