#pragma once

#include <cstdint>
#include <optional>

namespace torvik {

inline constexpr int kShownDigits = 7;

// A magnitude as 0.d1d2...dn x 10^point, with d1 not 0, 1 <= n <= 7 and no trailing zeros:
// the digits that the number text shows, `digits` holding d1d2...dn as a whole number.
struct ShownDigits {
  std::uint32_t digits = 0;
  int count = 0;
  int point = 0;
  friend bool operator==(const ShownDigits&, const ShownDigits&) = default;
};

// The digits of a finite magnitude above 0: the magnitude correctly rounded to 16
// significant digits, then rounded on the eighth digit alone.
ShownDigits shownDigitsExact(float magnitude);

// The same digits from a scaling in double precision, or nothing when the scaled value lies
// too near a rounding boundary to tell; then only shownDigitsExact knows.
std::optional<ShownDigits> shownDigitsQuick(float magnitude);

}  // namespace torvik
