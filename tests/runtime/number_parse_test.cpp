/*
 * Checks how parseNumber turns text into a single-precision value, with formatNumber as its
 * partner in the round trips. Tables of fields come first: ParseValue compares results, and
 * ParseFails expects a FatalError with a given number. Sweeps follow, the random ones holding the
 * parser against a separate path through the C or C++ library. Their seeds are fixed, so a failing
 * field comes back on the next run.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>

#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/number_parse.hpp"
#include "runtime/number_text.hpp"

namespace torvik {
namespace {

struct ParseCase {
  std::string field;
  float value;
};

// GoogleTest finds this by argument lookup to show a failing case; the quotes make blanks at
// either end visible.
void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << '"' << c.field << '"';
}

class ParseValue : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseValue, GivesTheValue) {
  const float value = parseNumber(GetParam().field);
  EXPECT_EQ(value, GetParam().value);
  // -0.0f equals 0.0f, so the comparison above would let a negative zero through for fields such
  // as -0 and -1E-50.
  EXPECT_FALSE(std::signbit(value) && value == 0.0f) << "negative zero";
}

// With its blanks gone, `- 1 2 . 5 e 1` is -12.5 times 10, or -125. The second E of 1E2E3 ends the
// number at 100, and the second minus of --5 ends it before a digit, which leaves 0. An exponent
// mark without digits changes nothing.
INSTANTIATE_TEST_SUITE_P(
    DecimalForm, ParseValue,
    ::testing::Values(
        ParseCase{"-1", -1}, ParseCase{"+7", 7}, ParseCase{".5", 0.5f}, ParseCase{"5.", 5},
        ParseCase{"1E3", 1000}, ParseCase{"1e3", 1000}, ParseCase{"2D2", 200},
        ParseCase{"2d-2", 0.02f}, ParseCase{"1E+02", 100}, ParseCase{" 1.234568E+07", 12345680},
        ParseCase{"0.1", 0.1f}, ParseCase{"000123.4500", 123.45f}, ParseCase{".000001", 1e-6f},
        ParseCase{"1E", 1}, ParseCase{"1E+", 1}, ParseCase{"1E-", 1},
        // blanks vanish anywhere in the decimal form
        ParseCase{"1\t2", 12}, ParseCase{"- 1 2 . 5 e 1", -125}, ParseCase{"\n\t 39 \r", 39},
        // the first character that fits nothing ends the number
        ParseCase{"12abc", 12}, ParseCase{"1.5.3", 1.5f}, ParseCase{"1E2E3", 100},
        ParseCase{"--5", 0}, ParseCase{"1,5", 1},
        // no digit at all
        ParseCase{"", 0}, ParseCase{"abc", 0}, ParseCase{"-", 0}, ParseCase{".", 0},
        ParseCase{"E5", 0}, ParseCase{"-0", 0}, ParseCase{"-0.000", 0}, ParseCase{"-1E-50", 0}));

// 16777217 is 2^24 + 1, midway between the neighbours 16777216 and 16777218, and goes down to the
// even mantissa; by the same rule 16777219 goes up to 16777220. Leading zeros use up no
// significant digits.
INSTANTIATE_TEST_SUITE_P(
    SignificantDigits, ParseValue,
    ::testing::Values(ParseCase{"1234567890123456789", 1.234567890123456789e18f},
                      ParseCase{std::string("1").append(37, '0'), 1e37f},
                      ParseCase{std::string(40, '0') + "1", 1},
                      ParseCase{std::string("0.").append(30, '0') + "25", 2.5e-31f},
                      ParseCase{"16777217", 16777216}, ParseCase{"16777219", 16777220},
                      // 1 + 2^-24 lies halfway between two single-precision values: the tie goes to
                      // even, and so does what lies closer to the tie than half a double step.
                      ParseCase{"1.000000059604644775390625", 1},
                      ParseCase{"1.0000000596046448", 1},
                      ParseCase{"1.0000000596046449", 1.00000012f}));

// The smallest value above zero is 2^-149, about 1.4E-45, and half of it is about 7.006E-46:
// 7.1E-46 rounds up to it, 7E-46 falls to a plain 0 without an error. Point and exponent must be
// combined before a limit applies: sixty zeros and a 1 behind the point are 1E-61, which E99
// brings to 1E38.
INSTANTIATE_TEST_SUITE_P(
    RangeEnds, ParseValue,
    ::testing::Values(ParseCase{"3.4028235E38", FLT_MAX}, ParseCase{"3.40282356E38", FLT_MAX},
                      ParseCase{"-3.40282356E38", -FLT_MAX}, ParseCase{"1.17549435E-38", FLT_MIN},
                      ParseCase{"1.4E-45", std::bit_cast<float>(0x00000001u)},
                      ParseCase{"7.1E-46", std::bit_cast<float>(0x00000001u)},
                      ParseCase{"7E-46", 0}, ParseCase{"1E-50", 0},
                      ParseCase{"1E-99999999999999999999", 0},
                      ParseCase{"0E99999999999999999999", 0},
                      ParseCase{std::string(".").append(60, '0') + "1E99", 1e38f}));

// Only 255 characters from the start of the number are looked at; leading blanks do not count.
INSTANTIATE_TEST_SUITE_P(LengthLimit, ParseValue,
                         ::testing::Values(ParseCase{std::string(300, ' ') + "7", 7},
                                           ParseCase{std::string("1").append(253, ' ') + "5", 15},
                                           ParseCase{std::string("1").append(254, ' ') + "5", 1},
                                           ParseCase{std::string("&H").append(252, '0') + "1", 1},
                                           ParseCase{std::string("&H").append(253, '0') + "1", 0}));

// Up to 16 bits the pattern is read as a signed 16-bit number, beyond that as a signed 32-bit one:
// &HFFFF is -1, &H10000 is 65536. A closing & asks for the wide reading, so &HFFFF& is 65535.
// Without H or O the digits are octal, which ends &18 after the 1. A blank ends this form instead
// of vanishing, so &H 1 gives 0.
INSTANTIATE_TEST_SUITE_P(
    RadixForm, ParseValue,
    ::testing::Values(ParseCase{"&H1F", 31}, ParseCase{"&h1f", 31}, ParseCase{"&O17", 15},
                      ParseCase{"&o17", 15}, ParseCase{"&17", 15}, ParseCase{"\t&H10", 16},
                      ParseCase{"&HFFFF", -1}, ParseCase{"&H8000", -32768},
                      ParseCase{"&H7FFF", 32767}, ParseCase{"&H10000", 65536},
                      ParseCase{"&HFFFFFFFF", -1}, ParseCase{"&H80000000", -2147483648.0f},
                      ParseCase{"&HFFFF&", 65535}, ParseCase{"&H-1", -1}, ParseCase{"&H+1F", 31},
                      ParseCase{"&H-FFFF", -65535}, ParseCase{"&O177777", -1}, ParseCase{"&H", 0},
                      ParseCase{"&", 0}, ParseCase{"&H-", 0}, ParseCase{"&18", 1},
                      ParseCase{"&H1G", 1}, ParseCase{"&H 1", 0},
                      ParseCase{"&H1FFFFFFFF", -1}));  // digits past 32 bits wrap around

// A % limits the value to -32768 to 32767, an & to the signed 32-bit range. The limit has to be
// judged before rounding to single precision: 2147483647 and 2147483648 become the same float, yet
// only the first may carry the &. In 5x% the x ends the number before the mark.
INSTANTIATE_TEST_SUITE_P(
    TypeMarks, ParseValue,
    ::testing::Values(ParseCase{"5%", 5}, ParseCase{"5 %", 5}, ParseCase{"5!", 5},
                      ParseCase{"2.5!", 2.5f}, ParseCase{"1E3#", 1000},
                      ParseCase{"-32768%", -32768}, ParseCase{"32767%", 32767},
                      ParseCase{"0000032767%", 32767}, ParseCase{"2147483647&", 2147483647.0f},
                      ParseCase{"-2147483648&", -2147483648.0f}, ParseCase{"&HFFFF%", -1},
                      ParseCase{"&HFFFFFFFF&", -1}, ParseCase{"%", 0}, ParseCase{"5%%", 5},
                      ParseCase{"5x%", 5}));

struct ParseFailure {
  std::string field;
  int number;
};

void PrintTo(const ParseFailure& c, std::ostream* out) {
  *out << '"' << c.field << '"';
}

class ParseFails : public ::testing::TestWithParam<ParseFailure> {};

TEST_P(ParseFails, WithTheErrorNumber) {
  try {
    parseNumber(GetParam().field);
    // Without this line a call that returns normally would pass the test.
    ADD_FAILURE() << "no failure";
  } catch (const FatalError& failure) {
    EXPECT_EQ(failure.number(), GetParam().number);
    EXPECT_EQ(failure.place(), place::parseNumber);
  }
}

// The long field is 2^128 - 2^103, midway between the largest value and 2^128; the tie goes to
// even, which is out of range. With % a point or an exponent is itself a mismatch, even where the
// value is whole, as in 5.0% and 1E2%.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFails,
    ::testing::Values(
        ParseFailure{"3.5E38", error::overflow}, ParseFailure{"1E39", error::overflow},
        ParseFailure{"-1E39", error::overflow}, ParseFailure{"3.40282357E38", error::overflow},
        ParseFailure{"340282356779733661637539395458142568448", error::overflow},  // the tie
        ParseFailure{"1E99999999999999999999", error::overflow},
        ParseFailure{std::string("1").append(39, '0'), error::overflow},
        ParseFailure{"5.5%", error::typeMismatch}, ParseFailure{"5.0%", error::typeMismatch},
        ParseFailure{"5.%", error::typeMismatch}, ParseFailure{"1E2%", error::typeMismatch},
        ParseFailure{"32768%", error::typeMismatch}, ParseFailure{"-32769%", error::typeMismatch},
        ParseFailure{"99999999999%", error::typeMismatch},
        ParseFailure{"2147483648&", error::typeMismatch},
        ParseFailure{"-2147483649&", error::typeMismatch},
        ParseFailure{"1.5&", error::typeMismatch}, ParseFailure{"&H10000%", error::typeMismatch}));

// The value of `value`'s text as the number text rounds it: 16 correctly rounded digits from the
// C library, then half up at the seventh digit, read back by the C library.
float roundedToSevenDigits(float value) {
  // `%.15e` puts one digit at index 0, the point at 1, fifteen digits from 2 and the exponent's
  // sign at 18. A minus would shift them all, so the caller passes the absolute value.
  char sixteen[32];
  std::snprintf(sixteen, sizeof sixteen, "%.15e", static_cast<double>(value));
  std::string digits = std::string(1, sixteen[0]) + std::string(sixteen + 2, 15);
  const int exponent = std::atoi(sixteen + 18);
  // Dropping nine of sixteen digits leaves seven: 1234567.5 gives 1234567500000000, then 1234568.
  // A carry into an eighth digit does no harm, since 99999997952 becomes 10000000 with exponent 4,
  // still 1E11.
  const long long seven = (std::stoll(digits) + 500000000LL) / 1000000000LL;
  const std::string text = std::to_string(seven) + "e" + std::to_string(exponent - 6);
  return std::strtof(text.c_str(), nullptr);
}

// Subnormal values are included: their texts carry seven digits like any other, and the
// reference reads back through the same rounding to single precision.
TEST(ParseNumber, ReadsBackEveryNumberTextRoundedToSevenDigits) {
  // A xorshift generator needs a seed other than 0, because 0 would only lead to 0 again.
  std::uint32_t bits = 2463534242u;
  int checked = 0;
  while (checked < 300000) {
    bits ^= bits << 13;
    bits ^= bits >> 17;
    bits ^= bits << 5;
    const float value = std::bit_cast<float>(bits);
    if (!std::isfinite(value)) continue;
    ++checked;
    const float expected = std::copysign(roundedToSevenDigits(std::fabs(value)), value);
    ASSERT_EQ(parseNumber(formatNumber(value)), expected)
        << formatNumber(value) << " from bits " << std::hex << bits;
  }
}

// A decimal field is its value rounded to double precision, then to single precision, or
// an overflow where that gives infinity.
void expectDoubleRoundedToSingle(const std::string& field) {
  double nearest = 0.0;
  // from_chars accepts neither a leading plus nor leading blanks, so fields passed in must have
  // none.
  std::from_chars(field.data(), field.data() + field.size(), nearest);
  const auto expected = static_cast<float>(nearest);
  try {
    const float value = parseNumber(field);
    ASSERT_FALSE(std::isinf(expected)) << field << " gives " << value;
    ASSERT_EQ(value, expected) << field;
    ASSERT_FALSE(std::signbit(value) && value == 0.0f) << field;
  } catch (const FatalError& failure) {
    ASSERT_TRUE(std::isinf(expected)) << field;
    ASSERT_EQ(failure.number(), error::overflow) << field;
  }
}

// 1 to 19 digits, a point anywhere or none, exponents from far below the subnormal range to
// beyond the largest value.
TEST(ParseNumber, ReadsDecimalFieldsAsTheDoubleRoundedToSingle) {
  std::mt19937_64 random(20261221);
  for (int i = 0; i < 200000; ++i) {
    std::string field = random() % 4 == 0 ? "-" : "";
    const auto digits = static_cast<int>(1 + random() % 19);
    // The point goes before the digit with this index; `digits` and `digits + 1` match none and
    // leave the field without a point.
    const auto point = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 2));
    for (int digit = 0; digit < digits; ++digit) {
      if (digit == point) field += '.';
      field += static_cast<char>('0' + random() % 10);
    }
    if (random() % 2 == 0) {
      field.push_back('E');
      // Exponents run from -85 to 45, which with 19 digits stays well inside the range of double,
      // so the reference can overflow only in the step to single.
      field.append(std::to_string(static_cast<int>(random() % 131) - 85));
    }
    expectDoubleRoundedToSingle(field);
  }
}

// The hardest fields: 15 digits as near as they come to the midpoint between two neighbouring
// single-precision values, where a few double steps decide which way the value rounds.
TEST(ParseNumber, ReadsFieldsNextToSinglePrecisionMidpoints) {
  std::mt19937 random(1221);
  for (int i = 0; i < 100000; ++i) {
    // The remainder stays below the pattern of the largest value, so `bits + 1` is still finite.
    const auto bits = static_cast<std::uint32_t>(random() % 0x7F7FFFFFu);
    const double below = std::bit_cast<float>(bits);
    const double above = std::bit_cast<float>(bits + 1);
    std::array<char, 32> text{};
    // Double holds the midpoint of two neighbouring floats exactly; only the fourteen places
    // behind the point move the text off it.
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), below + (above - below) / 2,
                      std::chars_format::scientific, 14);
    expectDoubleRoundedToSingle(std::string(text.data(), written.ptr));
  }
}

TEST(ParseNumber, ReadsBackTheWholeNumbersOfTheEditorExactly) {
  for (int whole = -1; whole <= 300; ++whole) {
    const auto value = static_cast<float>(whole);
    // The text has a sign place in front and gets a blank behind; neither may disturb the value.
    EXPECT_EQ(parseNumber(formatNumber(value) + " "), value);
  }
}

}  // namespace
}  // namespace torvik
