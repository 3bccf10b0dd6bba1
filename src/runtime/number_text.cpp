/*
 * Turns a float into its number text, with putNumberText choosing among three routes. Whole
 * numbers of magnitude below 1e7 print straight from an integer, infinities and NaNs get fixed
 * words, and other values go through shownDigits into fixed or exponent form. formatNumber runs
 * the same code on a local buffer and wraps the result as a Text.
 */
#include "runtime/number_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/powers_of_ten.hpp"
#include "runtime/shown_digits.hpp"

namespace torvik {
namespace {

// Whole numbers below this show as their plain digits.
constexpr float kFirstExponentWhole = 1e7f;

constexpr auto& kPowersOfTen = kWholePowersOfTen<std::uint32_t, kShownDigits>;

// The writers below put characters at `out` and return the end of what they put. They work
// on a local buffer through a pointer held in a register, which no character store can change.

// The `count` lowest decimal digits of `digits`, leading zeros included.
char* putDigits(char* out, std::uint32_t digits, int count) noexcept {
  // Remainders come out lowest digit first, so the field is filled from its right end; a count of
  // 0 writes nothing.
  for (int i = count; i-- > 0;) {
    out[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  return out + count;
}

char* putZeros(char* out, int count) noexcept {
  for (int i = 0; i < count; ++i) *out++ = '0';
  return out;
}

char* putFixedForm(char* out, const ShownDigits& shown) noexcept {
  if (shown.point <= 0) {
    *out++ = '.';
    out = putZeros(out, -shown.point);
    return putDigits(out, shown.digits, shown.count);
  }
  // The shown digits carry no trailing zeros, so those before the point are put back here:
  // 1999999.875 rounds to digits 2 with point 7 and comes out as 2000000.
  if (shown.point >= shown.count) {
    out = putDigits(out, shown.digits, shown.count);
    return putZeros(out, shown.point - shown.count);
  }
  // Splits the digits at the point: digits 1234 with count 4 and point 2 divide by 100 into 12 and
  // 34.
  const std::uint32_t afterPoint =
      kPowersOfTen[static_cast<std::size_t>(shown.count - shown.point)];
  out = putDigits(out, shown.digits / afterPoint, shown.point);
  *out++ = '.';
  return putDigits(out, shown.digits % afterPoint, shown.count - shown.point);
}

char* putExponentForm(char* out, const ShownDigits& shown) noexcept {
  const std::uint32_t afterFirst = kPowersOfTen[static_cast<std::size_t>(shown.count - 1)];
  out = putDigits(out, shown.digits / afterFirst, 1);
  if (shown.count > 1) {
    *out++ = '.';
    out = putDigits(out, shown.digits % afterFirst, shown.count - 1);
  }
  // The point belongs to the form 0.d1d2..., so with one digit before it the exponent is one less.
  // A finite float stays within two exponent digits.
  const int exponent = shown.point - 1;
  *out++ = 'E';
  *out++ = exponent >= 0 ? '+' : '-';
  return putDigits(out, static_cast<std::uint32_t>(exponent >= 0 ? exponent : -exponent), 2);
}

const char* notFiniteText(float value) noexcept {
  constexpr std::uint32_t kIndefinite = 0xFFC00000u;
  if (std::isinf(value)) return "1.#INF";
  // Only this one bit pattern counts as indefinite; a NaN with another sign or payload falls
  // through.
  if (std::bit_cast<std::uint32_t>(value) == kIndefinite) return "1.#IND";
  return "1.#NAN";
}

ShownDigits shownDigits(float magnitude) {
  // The quick way gives nothing near a rounding boundary, and only then is the slower exact one
  // needed.
  if (const std::optional<ShownDigits> quick = shownDigitsQuick(magnitude)) return *quick;
  return shownDigitsExact(magnitude);
}

// The sign character and the plain digits.
char* putWholeNumber(char* out, std::int32_t whole) noexcept {
  // Room for the sign and seven digits, enough because the caller passes only magnitudes below
  // 1e7.
  std::array<char, kShownDigits + 1> text{};
  std::size_t first = text.size();
  auto rest = static_cast<std::uint32_t>(whole < 0 ? -whole : whole);
  // The body runs at least once, so 0 still gets its digit.
  do {
    text[--first] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  text[--first] = whole < 0 ? '-' : ' ';
  return std::copy(text.begin() + static_cast<std::ptrdiff_t>(first), text.end(), out);
}

}  // namespace

Text formatNumber(float value) {
  std::array<char, kLongestNumberText> text{};
  return Text(text.data(), putNumberText(text.data(), value));
}

// Both zeros take the whole-number path: " 0".
char* putNumberText(char* out, float value) noexcept {
  // This test must come before the cast, which it keeps within int32 range; NaN and infinity fail
  // it and go on below.
  if (std::fabs(value) < kFirstExponentWhole) {
    const auto whole = static_cast<std::int32_t>(value);
    if (static_cast<float>(whole) == value) return putWholeNumber(out, whole);
  }
  *out++ = std::signbit(value) ? '-' : ' ';
  if (!std::isfinite(value)) {
    const std::string_view text = notFiniteText(value);
    return std::copy(text.begin(), text.end(), out);
  }
  const ShownDigits shown = shownDigits(std::fabs(value));
  // Fixed form holds at most seven places on either side of the point: 0.01 gives .01, while
  // 0.001234567 would need nine and becomes 1.234567E-03.
  const bool exponentForm = shown.point > kShownDigits || shown.count - shown.point > kShownDigits;
  return exponentForm ? putExponentForm(out, shown) : putFixedForm(out, shown);
}

}  // namespace torvik
