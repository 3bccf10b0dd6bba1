#include "runtime/shown_digits.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace torvik {
namespace {

float fromBits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

// The quick digits must be the exact ones wherever the quick path answers. The sample strides
// through every binade, subnormals included, and takes the floats around each power of ten,
// where the scaling changes and the rounding carries into a new digit.
TEST(ShownDigits, QuickPathGivesTheExactDigitsOrDeclines) {
  std::vector<float> sample;
  for (std::uint32_t bits = 1; bits < 0x7F800000u; bits += 4099) sample.push_back(fromBits(bits));
  for (int exponent = -45; exponent <= 38; ++exponent) {
    const auto nearest = std::bit_cast<std::uint32_t>(static_cast<float>(std::pow(10.0, exponent)));
    for (std::uint32_t bits = nearest - 64; bits <= nearest + 64; ++bits) {
      if (bits != 0 && bits < 0x7F800000u) sample.push_back(fromBits(bits));
    }
  }
  std::size_t declined = 0;
  for (const float magnitude : sample) {
    const std::optional<ShownDigits> quick = shownDigitsQuick(magnitude);
    if (!quick) {
      ++declined;
      continue;
    }
    const ShownDigits exact = shownDigitsExact(magnitude);
    ASSERT_EQ(quick->digits, exact.digits) << magnitude;
    ASSERT_EQ(quick->count, exact.count) << magnitude;
    ASSERT_EQ(quick->point, exact.point) << magnitude;
  }
  EXPECT_LT(declined, sample.size() / 10000) << "the quick path should decline only near ties";
}

}  // namespace
}  // namespace torvik
