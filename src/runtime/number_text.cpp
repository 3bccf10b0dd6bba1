#include "runtime/number_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace torvik {
namespace {

constexpr int kShownDigits = 7;
constexpr int kIntermediateDigits = 16;
constexpr int kLongestNumberText = 13;

// The magnitude as 0.d1d2...dn x 10^point, with d1 not 0 and no trailing zeros.
struct DecimalDigits {
  std::array<char, kIntermediateDigits> digits{};
  int count = 0;
  int point = 0;
};

// A fixed buffer for the text, so that the result never leaves the small-string buffer.
class TextBuilder {
 public:
  void put(char c) noexcept { buffer_[length_++] = c; }
  void put(const char* first, int count) noexcept {
    for (int i = 0; i < count; ++i) put(first[i]);
  }
  void putZeros(int count) noexcept {
    for (int i = 0; i < count; ++i) put('0');
  }
  Text text() const { return Text(buffer_.data(), length_); }

 private:
  std::array<char, kLongestNumberText> buffer_{};
  std::size_t length_ = 0;
};

void dropTrailingZeros(DecimalDigits& decimal) noexcept {
  while (decimal.count > 1 && decimal.digits[static_cast<std::size_t>(decimal.count - 1)] == '0')
    --decimal.count;
}

// The magnitude correctly rounded to 16 significant digits.
DecimalDigits intermediateDigits(float magnitude) {
  std::array<char, 32> scientific{};
  const auto written =
      std::to_chars(scientific.data(), scientific.data() + scientific.size(),
                    static_cast<double>(magnitude), std::chars_format::scientific, 15);
  DecimalDigits decimal;
  const char* cursor = scientific.data();
  for (; *cursor != 'e'; ++cursor) {
    if (*cursor != '.') decimal.digits[static_cast<std::size_t>(decimal.count++)] = *cursor;
  }
  int exponent = 0;
  std::from_chars(cursor + (cursor[1] == '+' ? 2 : 1), written.ptr, exponent);
  decimal.point = exponent + 1;
  dropTrailingZeros(decimal);
  return decimal;
}

// Rounds half up on the eighth significant digit alone, the digits after it never tipping
// the balance: stored files were written that way, and a save must give the same text.
void roundToShownDigits(DecimalDigits& decimal) noexcept {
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
  dropTrailingZeros(decimal);
}

void putFixedForm(TextBuilder& out, const DecimalDigits& decimal) noexcept {
  const char* digits = decimal.digits.data();
  if (decimal.point <= 0) {
    out.put('.');
    out.putZeros(-decimal.point);
    out.put(digits, decimal.count);
    return;
  }
  const int before = std::min(decimal.point, decimal.count);
  out.put(digits, before);
  out.putZeros(decimal.point - before);
  if (decimal.count > decimal.point) {
    out.put('.');
    out.put(digits + before, decimal.count - before);
  }
}

void putExponentForm(TextBuilder& out, const DecimalDigits& decimal) noexcept {
  out.put(decimal.digits[0]);
  if (decimal.count > 1) {
    out.put('.');
    out.put(decimal.digits.data() + 1, decimal.count - 1);
  }
  const int exponent = decimal.point - 1;
  out.put('E');
  out.put(exponent >= 0 ? '+' : '-');
  const int magnitude = exponent >= 0 ? exponent : -exponent;
  out.put(static_cast<char>('0' + magnitude / 10));
  out.put(static_cast<char>('0' + magnitude % 10));
}

void putNotFinite(TextBuilder& out, float value) noexcept {
  constexpr std::uint32_t kIndefinite = 0xFFC00000u;
  if (std::isinf(value)) {
    out.put("1.#INF", 6);
  } else if (std::bit_cast<std::uint32_t>(value) == kIndefinite) {
    out.put("1.#IND", 6);
  } else {
    out.put("1.#NAN", 6);
  }
}

}  // namespace

Text formatNumber(float value) {
  TextBuilder out;
  if (value == 0.0f) {
    out.put(" 0", 2);
    return out.text();
  }
  out.put(std::signbit(value) ? '-' : ' ');
  if (!std::isfinite(value)) {
    putNotFinite(out, value);
    return out.text();
  }
  DecimalDigits decimal = intermediateDigits(std::fabs(value));
  roundToShownDigits(decimal);
  const bool exponentForm =
      decimal.point > kShownDigits || decimal.count - decimal.point > kShownDigits;
  if (exponentForm) {
    putExponentForm(out, decimal);
  } else {
    putFixedForm(out, decimal);
  }
  return out.text();
}

}  // namespace torvik
