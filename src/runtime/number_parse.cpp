#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/number_parse.hpp"
#include "runtime/powers_of_ten.hpp"

namespace torvik {
namespace {

constexpr std::size_t kKeptDigits = 18;
// Far enough beyond the single-precision range that clamping changes no result.
constexpr int kExponentLimit = 100000;
constexpr int kCertainOverflowPlace = 60;
constexpr int kCertainZeroPlace = -60;
// The smallest double that rounds to infinity in single precision: halfway from the largest
// finite value to 2^128, where the tie goes to the even 2^128.
constexpr double kFirstOverflow = 0x1.ffffffp+127;

char upperCase(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
bool isDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}
bool isBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The characters of the number one by one, upper case; in the decimal form blanks vanish.
class Characters {
 public:
  Characters(std::string_view text, bool skipBlanks) noexcept
      : text_(text), skipBlanks_(skipBlanks) {}

  std::optional<char> peek() noexcept {
    if (skipBlanks_) {
      while (position_ < text_.size() && isBlank(text_[position_])) ++position_;
    }
    if (position_ == text_.size()) return std::nullopt;
    return upperCase(text_[position_]);
  }
  void advance() noexcept { ++position_; }
  bool take(char wanted) noexcept {
    if (peek() != wanted) return false;
    advance();
    return true;
  }
  std::optional<int> takeDigit(int radix) noexcept {
    const std::optional<char> c = peek();
    if (!c) return std::nullopt;
    int digit = radix;
    if (isDigit(*c)) digit = *c - '0';
    if (*c >= 'A' && *c <= 'F') digit = *c - 'A' + 10;
    if (digit >= radix) return std::nullopt;
    advance();
    return digit;
  }

 private:
  std::string_view text_;
  bool skipBlanks_;
  std::size_t position_ = 0;
};

// A decimal number as written: 0.d1d2...dn x 10^place, with d1 not 0.
struct DecimalNumber {
  bool negative = false;
  std::array<char, kKeptDigits> digits{};
  std::size_t count = 0;
  int place = 0;
  bool hasPoint = false;
  bool hasExponent = false;
};

void readMantissa(Characters& in, DecimalNumber& number) {
  if (in.take('-')) {
    number.negative = true;
  } else {
    in.take('+');
  }
  for (;;) {
    if (const std::optional<int> digit = in.takeDigit(10)) {
      if (*digit == 0 && number.count == 0) {
        if (number.hasPoint) --number.place;
        continue;
      }
      if (number.count < kKeptDigits)
        number.digits[number.count++] = static_cast<char>('0' + *digit);
      if (!number.hasPoint) ++number.place;
    } else if (!number.hasPoint && in.take('.')) {
      number.hasPoint = true;
    } else {
      return;
    }
  }
}

int readExponent(Characters& in) {
  const bool negative = in.take('-');
  if (!negative) in.take('+');
  int exponent = 0;
  while (const std::optional<int> digit = in.takeDigit(10)) {
    exponent = std::min(exponent * 10 + *digit, kExponentLimit);
  }
  return negative ? -exponent : exponent;
}

// The whole-number value of a number without point and exponent, if it has at most 10 digits.
std::optional<std::int64_t> plainInteger(const DecimalNumber& number) {
  if (number.hasPoint || number.hasExponent || number.place > 10) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = 0; i < number.count; ++i) value = value * 10 + (number.digits[i] - '0');
  return number.negative ? -value : value;
}

bool inRange(std::optional<std::int64_t> value, std::int64_t lowest, std::int64_t highest) {
  return value && *value >= lowest && *value <= highest;
}

// One mark may follow the number: "!" and "#" change nothing, "%" and "&" demand an integer.
void checkTypeMark(Characters& in, std::optional<std::int64_t> integer) {
  using Limits16 = std::numeric_limits<std::int16_t>;
  using Limits32 = std::numeric_limits<std::int32_t>;
  const std::optional<char> mark = in.peek();
  const bool mismatch = (mark == '%' && !inRange(integer, Limits16::min(), Limits16::max())) ||
                        (mark == '&' && !inRange(integer, Limits32::min(), Limits32::max()));
  if (mismatch) fail(error::typeMismatch, place::parseNumber);
}

// The decimal number correctly rounded to double, then to single precision.
float decimalValue(const DecimalNumber& number, int exponent) {
  if (number.count == 0) return 0.0f;
  const int place = number.place + exponent;
  if (place > kCertainOverflowPlace) fail(error::overflow, place::parseNumber);
  if (place < kCertainZeroPlace) return 0.0f;
  std::array<char, kKeptDigits + 8> text{};
  char* end = std::copy_n(number.digits.data(), number.count, text.data());
  *end++ = 'e';
  end = std::to_chars(end, text.data() + text.size(), place - static_cast<int>(number.count)).ptr;
  double magnitude = 0.0;
  std::from_chars(text.data(), end, magnitude);
  if (magnitude >= kFirstOverflow) fail(error::overflow, place::parseNumber);
  const auto value = static_cast<float>(magnitude);
  if (value == 0.0f) return 0.0f;
  return number.negative ? -value : value;
}

float parseDecimal(std::string_view text) {
  Characters in(text, true);
  DecimalNumber number;
  readMantissa(in, number);
  int exponent = 0;
  if (in.take('E') || in.take('D')) {
    number.hasExponent = true;
    exponent = readExponent(in);
  }
  checkTypeMark(in, plainInteger(number));
  return decimalValue(number, exponent);
}

// "&H" hexadecimal, "&O" or "&" octal; digits beyond 32 bits wrap around.
float parseRadix(std::string_view text) {
  Characters in(text.substr(1), false);
  const int radix = in.take('H') ? 16 : 8;
  if (radix == 8) in.take('O');
  const bool negative = in.take('-');
  if (!negative) in.take('+');
  std::uint32_t bits = 0;
  while (const std::optional<int> digit = in.takeDigit(radix)) {
    bits = bits * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(digit.value());
  }
  if (negative) bits = 0u - bits;
  const bool longMarked = in.peek() == '&';
  std::int64_t value = static_cast<std::int32_t>(bits);
  if ((bits >> 16) == 0 && !longMarked) value = static_cast<std::int16_t>(bits);
  checkTypeMark(in, value);
  return static_cast<float>(value);
}

// The digits of a decimal number without blanks, read for the quick path: at most 15
// significant ones, so that the mantissa is exact in double precision.
constexpr int kQuickDigits = 15;
constexpr int kQuickExponentLimit = 999;
// How many double steps from the computed value the correctly rounded one may lie after the
// roundings of up to four inexact steps.
constexpr std::uint64_t kDoubleStepsOff = 8;

struct QuickDecimal {
  bool negative = false;
  std::uint64_t mantissa = 0;
  int exponent = 0;  // the value is mantissa x 10^exponent
};

// The digits from `at` on, with at most one point among them; false when more than
// kQuickDigits of them are significant.
bool readQuickMantissa(std::string_view text, std::size_t& at, QuickDecimal& number) noexcept {
  int significant = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!isDigit(c)) break;
    if (number.mantissa != 0 || c != '0') {
      if (++significant > kQuickDigits) return false;
      number.mantissa = number.mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (point) --number.exponent;
  }
  return true;
}

// The exponent from `at` on, when an "E" or "D" stands there; false when it is beyond
// kQuickExponentLimit.
bool readQuickExponent(std::string_view text, std::size_t& at, QuickDecimal& number) noexcept {
  if (at == text.size() || (upperCase(text[at]) != 'E' && upperCase(text[at]) != 'D')) return true;
  ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  int exponent = 0;
  for (; at < text.size() && isDigit(text[at]); ++at) {
    exponent = exponent * 10 + (text[at] - '0');
    if (exponent > kQuickExponentLimit) return false;
  }
  number.exponent += negative ? -exponent : exponent;
  return true;
}

// Sign, digits with at most one point, an exponent; nothing else in the text.
std::optional<QuickDecimal> readQuickDecimal(std::string_view text) noexcept {
  QuickDecimal number;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) number.negative = text[at++] == '-';
  if (!readQuickMantissa(text, at, number) || !readQuickExponent(text, at, number)) {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  return number;
}

// mantissa x 10^exponent in double precision; `exact` when that is the correctly rounded
// value, which a single operation with an exact power of ten gives.
double scaledMantissa(const QuickDecimal& number, bool& exact) noexcept {
  auto value = static_cast<double>(number.mantissa);
  int exponent = number.exponent;
  exact = exponent >= -kLargestExactPower && exponent <= kLargestExactPower;
  for (; exponent > kLargestExactPower; exponent -= kLargestExactPower)
    value *= kPowersOfTen[kLargestExactPower];
  for (; exponent < -kLargestExactPower; exponent += kLargestExactPower)
    value /= kPowersOfTen[kLargestExactPower];
  const double power = kPowersOfTen[static_cast<std::size_t>(exponent < 0 ? -exponent : exponent)];
  return exponent < 0 ? value / power : value * power;
}

// The value of a plain decimal number, or nothing when the full reading must decide: blanks,
// a mark or other text behind it, more digits, an exponent far out, or a value so near a
// single-precision boundary or the overflow that the roundings of the quick path blur it.
std::optional<float> parseQuickDecimal(std::string_view text) {
  const std::optional<QuickDecimal> number = readQuickDecimal(text);
  if (!number) return std::nullopt;
  if (number->mantissa == 0) return 0.0f;
  if (number->exponent > 2 * kLargestExactPower || number->exponent < -3 * kLargestExactPower)
    return std::nullopt;
  bool exact = false;
  const double magnitude = scaledMantissa(*number, exact);
  auto value = static_cast<float>(magnitude);
  if (!exact) {
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const auto below = static_cast<float>(std::bit_cast<double>(bits - kDoubleStepsOff));
    const auto above = static_cast<float>(std::bit_cast<double>(bits + kDoubleStepsOff));
    if (below != above || std::isinf(above)) return std::nullopt;
  }
  if (value == 0.0f) return 0.0f;
  return number->negative ? -value : value;
}

}  // namespace

float parseNumber(std::string_view field) {
  std::size_t start = 0;
  while (start < field.size() &&
         (field[start] == ' ' || field[start] == '\t' || field[start] == '\n'))
    ++start;
  if (start == field.size()) return 0.0f;
  const std::string_view number = field.substr(start, kExaminedNumberLength);
  if (number.front() == '&') return parseRadix(number);
  if (const std::optional<float> quick = parseQuickDecimal(number)) return *quick;
  return parseDecimal(number);
}

}  // namespace torvik
