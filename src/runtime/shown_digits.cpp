#include "runtime/shown_digits.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>

#include "runtime/powers_of_ten.hpp"

namespace torvik {
namespace {

constexpr int kIntermediateDigits = 16;

// The magnitude as 0.d1d2...dn x 10^point, with d1 not 0 and no trailing zeros.
struct IntermediateDigits {
  std::array<char, kIntermediateDigits> digits{};
  int count = 0;
  int point = 0;
};

void dropTrailingZeros(std::span<const char> digits, int& count) noexcept {
  while (count > 1 && digits[static_cast<std::size_t>(count - 1)] == '0') --count;
}

// The magnitude correctly rounded to 16 significant digits.
IntermediateDigits intermediateDigits(float magnitude) {
  std::array<char, 32> scientific{};
  const auto written =
      std::to_chars(scientific.data(), scientific.data() + scientific.size(),
                    static_cast<double>(magnitude), std::chars_format::scientific, 15);
  IntermediateDigits decimal;
  const char* cursor = scientific.data();
  for (; *cursor != 'e'; ++cursor) {
    if (*cursor != '.') decimal.digits[static_cast<std::size_t>(decimal.count++)] = *cursor;
  }
  int exponent = 0;
  std::from_chars(cursor + (cursor[1] == '+' ? 2 : 1), written.ptr, exponent);
  decimal.point = exponent + 1;
  dropTrailingZeros(decimal.digits, decimal.count);
  return decimal;
}

// Rounds half up on the eighth significant digit alone, the digits after it never tipping
// the balance: stored files were written that way, and a save must give the same text.
void roundToShownDigits(IntermediateDigits& decimal) noexcept {
  if (decimal.count <= kShownDigits) return;
  const bool roundUp = decimal.digits[kShownDigits] >= '5';
  decimal.count = kShownDigits;
  if (roundUp) {
    int position = kShownDigits - 1;
    while (position >= 0 && decimal.digits[static_cast<std::size_t>(position)] == '9') {
      decimal.digits[static_cast<std::size_t>(position)] = '0';
      --position;
    }
    if (position >= 0) {
      ++decimal.digits[static_cast<std::size_t>(position)];
    } else {
      decimal.digits[0] = '1';
      decimal.count = 1;
      ++decimal.point;
    }
  }
  dropTrailingZeros(decimal.digits, decimal.count);
}

// Scaled so that the first eight significant digits form the whole part.
constexpr double kLowestScaled = 1e7;
constexpr double kHighestScaled = 1e8;
constexpr int kScaledDigits = 8;
// Half a unit of the sixteenth significant digit on that scale.
constexpr double kHalfSixteenthDigit = 5e-9;
// How far the computed fraction may lie from the true one: with an exact high + low, the
// roundings of two sums below 2; with an inexact power, 2^-52 of a value below 10^8.
constexpr double kExactMargin = 1e-15;
constexpr double kInexactMargin = 4e-8;

// value x 10^power as high + low. Where the power of ten is exact, low is the error of high
// (exact for a product, to 2^-53 of itself for a quotient); elsewhere low is 0 and high is
// within 2^-52 of the true value.
struct Scaled {
  double high = 0.0;
  double low = 0.0;
  bool exact = false;
};

Scaled scaledByPowerOfTen(double value, int power) {
  if (power >= 0) {
    const double factor = kPowersOfTen[static_cast<std::size_t>(power)];
    const double high = value * factor;
    if (power > kLargestExactPower) return {high, 0.0, false};
    return {high, std::fma(value, factor, -high), true};
  }
  const double divisor = kPowersOfTen[static_cast<std::size_t>(-power)];
  const double high = value / divisor;
  if (-power > kLargestExactPower) return {high, 0.0, false};
  return {high, std::fma(-high, divisor, value) / divisor, true};
}

// floor(high + low + 5e-9): the first eight digits once the value is rounded to sixteen.
std::optional<std::int32_t> firstEightDigits(const Scaled& scaled) {
  const auto whole = static_cast<std::int32_t>(scaled.high);
  const double fraction =
      (scaled.high - static_cast<double>(whole)) + (scaled.low + kHalfSixteenthDigit);
  const double margin = scaled.exact ? kExactMargin : kInexactMargin;
  if (fraction >= margin && fraction < 1.0 - margin) return whole;
  if (!scaled.exact) return std::nullopt;
  if (fraction < -margin) return whole - 1;
  if (fraction >= 1.0 + margin) return whole + 1;
  return std::nullopt;
}

ShownDigits withoutTrailingZeros(std::uint32_t seven, int point) {
  ShownDigits shown{seven, kShownDigits, point};
  while (shown.digits % 10 == 0) {
    shown.digits /= 10;
    --shown.count;
  }
  return shown;
}

}  // namespace

ShownDigits shownDigitsExact(float magnitude) {
  IntermediateDigits decimal = intermediateDigits(magnitude);
  roundToShownDigits(decimal);
  ShownDigits shown{0, decimal.count, decimal.point};
  for (int i = 0; i < decimal.count; ++i) {
    shown.digits = shown.digits * 10 +
                   static_cast<std::uint32_t>(decimal.digits[static_cast<std::size_t>(i)] - '0');
  }
  return shown;
}

std::optional<ShownDigits> shownDigitsQuick(float magnitude) {
  const auto value = static_cast<double>(magnitude);
  const int binaryExponent =
      static_cast<int>((std::bit_cast<std::uint64_t>(value) >> 52) & 0x7FF) - 1023;
  // floor(binaryExponent x log10(2)): the decimal exponent of the value or one less.
  const int decimalExponent = (binaryExponent * 78913) >> 18;
  int power = kScaledDigits - 1 - decimalExponent;
  Scaled scaled = scaledByPowerOfTen(value, power);
  if (scaled.high >= kHighestScaled) scaled = scaledByPowerOfTen(value, --power);
  if (scaled.high < kLowestScaled || scaled.high >= kHighestScaled) return std::nullopt;
  const std::optional<std::int32_t> eight = firstEightDigits(scaled);
  if (!eight || *eight < kLowestScaled) return std::nullopt;
  int point = kScaledDigits - power;
  auto seven = static_cast<std::uint32_t>(*eight / 10 + (*eight % 10 >= 5 ? 1 : 0));
  if (seven == 10'000'000) {
    seven = 1'000'000;
    ++point;
  }
  return withoutTrailingZeros(seven, point);
}

}  // namespace torvik
