/*
 * Writes single-precision numbers as short decimal text that reads back unchanged, also for
 * readers that go through double.
 */
#include "mapper/float_text.hpp"

#include <array>
#include <charconv>

namespace torvik::mapper {

namespace {

template <typename Number>
std::string charsOf(Number value) {
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), written.ptr};
}

}  // namespace

std::string shortestText(float value) {
  return charsOf(value);
}

std::string positionText(float column, float row) {
  return "column " + shortestText(column) + ", row " + shortestText(row);
}

std::string exactNumberText(float value) {
  std::string text = charsOf(value);
  double viaDouble = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), viaDouble);
  if (static_cast<float>(viaDouble) == value) return text;
  // Widening to double loses nothing, and this text reads back as that very double, so rounding it
  // gives `value` again.
  return charsOf(static_cast<double>(value));
}

}  // namespace torvik::mapper
