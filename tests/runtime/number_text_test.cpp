/*
 * Checks the text formatNumber makes of a single-precision value: a sign place, at most seven
 * significant digits, and an exponent where plain digits do not fit. Tables pin chosen values;
 * sweeps then compare whole ranges with texts built without formatNumber. The power-of-ten sweep
 * needs two such builders, since the float nearest to a power may show as 1 or as a row of nines.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/number_text.hpp"

namespace torvik {
namespace {

struct FormatCase {
  float value;
  const char* text;
};

// Reaches values that need exact bits, such as a NaN with a chosen sign and payload.
float fromBits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, GivesTheNumberText) {
  EXPECT_EQ(formatNumber(GetParam().value), GetParam().text) << "value " << GetParam().value;
}

// A value that is not negative has a blank where the minus would stand, negative zero included,
// and a zero before the point is left out.
INSTANTIATE_TEST_SUITE_P(
    EverydayValues, FormatTable,
    ::testing::Values(FormatCase{0.0f, " 0"}, FormatCase{-0.0f, " 0"}, FormatCase{1.0f, " 1"},
                      FormatCase{-1.0f, "-1"}, FormatCase{12.0f, " 12"}, FormatCase{39.0f, " 39"},
                      FormatCase{40.0f, " 40"}, FormatCase{300.0f, " 300"}, FormatCase{0.5f, " .5"},
                      FormatCase{1.5f, " 1.5"}, FormatCase{-0.25f, "-.25"}, FormatCase{0.1f, " .1"},
                      FormatCase{2.0f / 3.0f, " .6666667"}, FormatCase{123456.7f, " 123456.7"},
                      FormatCase{1234567.0f, " 1234567"}, FormatCase{9999999.0f, " 9999999"},
                      FormatCase{-39.0f, "-39"}));

// Plain digits hold while seven places behind the point suffice: 1.2E-06 is .0000012, but 1.23E-06
// would need eight and takes an exponent. Ties go half up: 2^-11 is 4.8828125E-04 and ends in 3,
// where a tie to even would end in 2.
INSTANTIATE_TEST_SUITE_P(
    SevenDigitBoundaries, FormatTable,
    ::testing::Values(FormatCase{1234567.5f, " 1234568"}, FormatCase{10000000.0f, " 1E+07"},
                      FormatCase{12345678.0f, " 1.234568E+07"}, FormatCase{100000000.0f, " 1E+08"},
                      FormatCase{1e-07f, " .0000001"}, FormatCase{1.2e-06f, " .0000012"},
                      FormatCase{1.23e-06f, " 1.23E-06"}, FormatCase{1.5e-07f, " 1.5E-07"},
                      FormatCase{1e-08f, " 1E-08"}, FormatCase{0.01234567f, " 1.234567E-02"},
                      FormatCase{-12345678.0f, "-1.234568E+07"},
                      // exact values whose eighth digit is 5 and nothing behind it
                      FormatCase{8388607.5f, " 8388608"}, FormatCase{16777215.0f, " 1.677722E+07"},
                      FormatCase{0.00048828125f, " 4.882813E-04"},   // 2^-11
                      FormatCase{0.000244140625f, " 2.441406E-04"},  // 2^-12: the 9th is 5
                      // the carry runs through all seven digits
                      FormatCase{0.009999999776482582f, " .01"},
                      FormatCase{9.999999747378752e-06f, " .00001"},
                      FormatCase{99999997952.0f, " 1E+11"},
                      FormatCase{9.999999680285692e+37f, " 1E+38"},
                      FormatCase{0.99999994f, " .9999999"}));

// The largest subnormal and FLT_MIN differ only from the eighth digit on, so they share a text.
// The pattern 0xFFC00000 reads #IND, while one more payload bit or a clear sign makes it #NAN.
INSTANTIATE_TEST_SUITE_P(
    RangeEnds, FormatTable,
    ::testing::Values(FormatCase{FLT_MAX, " 3.402823E+38"}, FormatCase{-FLT_MAX, "-3.402823E+38"},
                      FormatCase{FLT_MIN, " 1.175494E-38"},
                      FormatCase{fromBits(0x00000001u), " 1.401298E-45"},
                      FormatCase{fromBits(0x80000001u), "-1.401298E-45"},
                      FormatCase{fromBits(0x007FFFFFu), " 1.175494E-38"},
                      FormatCase{std::numeric_limits<float>::infinity(), " 1.#INF"},
                      FormatCase{-std::numeric_limits<float>::infinity(), "-1.#INF"},
                      FormatCase{fromBits(0xFFC00000u), "-1.#IND"},
                      FormatCase{fromBits(0x7FC00000u), " 1.#NAN"},
                      FormatCase{fromBits(0xFFC00001u), "-1.#NAN"}));

std::string exponentText(int exponent) {
  const int magnitude = std::abs(exponent);
  std::string text = exponent < 0 ? "E-" : "E+";
  // The exponent has at least two digits: 7 becomes E+07.
  if (magnitude < 10) text += '0';
  return text.append(std::to_string(magnitude));
}

// The text of a value that shows as 1 x 10^exponent.
std::string powerOfTenText(int exponent) {
  if (exponent >= 0 && exponent <= 6) {
    return std::string(" 1").append(static_cast<std::size_t>(exponent), '0');
  }
  // 10^-7 is the last power with a plain form: six zeros and the 1 fill the seven places.
  if (exponent < 0 && exponent >= -7) {
    return std::string(" .").append(static_cast<std::size_t>(-exponent - 1), '0').append("1");
  }
  return std::string(" 1").append(exponentText(exponent));
}

// The text of a value that shows as 9.999999 x 10^exponent.
std::string ninesText(int exponent) {
  // Exponent 2 puts three nines before the point and four behind, 999.9999; at 6 all seven stand
  // in front and the point goes.
  if (exponent >= 0 && exponent <= 6) {
    const auto before = static_cast<std::size_t>(exponent + 1);
    std::string text = std::string(" ").append(before, '9');
    if (before < 7) text.append(".").append(7 - before, '9');
    return text;
  }
  // One power lower, .09999999 would need eight places, so the plain form ends here.
  if (exponent == -1) return " .9999999";
  return std::string(" 9.999999").append(exponentText(exponent));
}

// Single precision misses most powers of ten; the nearest value shows as 1 x 10^k unless it lies
// below 10^k by more than half a unit of the eighth digit.
TEST(FormatNumber, PowersOfTenAcrossTheNormalRange) {
  for (int exponent = -37; exponent <= 38; ++exponent) {
    const double exact = std::pow(10.0, exponent);
    const auto value = static_cast<float>(exact);
    // Just under 10^k the seventh digit steps by 1E-7 of 10^k, and half a step is 5E-8. For k = 11
    // the value is 99999997952, about 2E-8 short, so it shows as 1E+11.
    const bool showsAsOne = static_cast<double>(value) >= exact * (1.0 - 5e-8);
    EXPECT_EQ(formatNumber(value), showsAsOne ? powerOfTenText(exponent) : ninesText(exponent - 1))
        << "10^" << exponent;
  }
}

TEST(FormatNumber, WholeNumbersOfUpToSevenDigitsArePlainDigits) {
  for (std::int32_t whole = 0; whole <= 9999999; whole += 9973) {
    // All four stay within seven digits and so below 2^24, where single precision holds whole
    // numbers exactly.
    for (const std::int32_t n : {whole, -whole, whole + 1, 9999999 - whole}) {
      const std::string digits = std::to_string(n < 0 ? -n : n);
      EXPECT_EQ(formatNumber(static_cast<float>(n)), (n < 0 ? "-" : " ") + digits);
    }
  }
}

// Eight-digit whole numbers are exact up to 2^24; their text rounds on the eighth digit alone.
TEST(FormatNumber, EightDigitWholeNumbersRoundOnTheEighthDigit) {
  for (std::int32_t n = 10000000; n <= 16777216; n += 997) {
    for (const std::int32_t value : {n, n - n % 10 + 5, n - n % 10 + 4}) {
      // Up to 16777216 rounding never adds a digit, so the exponent stays 7. 12345678 gives
      // 1234568 and then 1.234568E+07, while 10000000 loses its zeros and with them the point.
      std::int32_t seven = value / 10 + (value % 10 >= 5 ? 1 : 0);
      std::string digits = std::to_string(seven);
      while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
      std::string expected = std::string(" ").append(digits, 0, 1);
      if (digits.size() > 1) expected.append(".").append(digits, 1);
      expected.append("E+07");
      EXPECT_EQ(formatNumber(static_cast<float>(value)), expected) << value;
    }
  }
}

TEST(FormatNumber, TextsStayWithinThirteenCharacters) {
  std::uint32_t bits = 12345u;
  for (int i = 0; i < 100000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    const Text text = formatNumber(fromBits(bits));
    // Two characters are the sign place and one digit; thirteen are the sign, seven digits, a
    // point and a four-character exponent.
    EXPECT_GE(text.size(), 2u);
    EXPECT_LE(text.size(), 13u) << text;
  }
}

}  // namespace
}  // namespace torvik
