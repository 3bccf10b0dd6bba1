/*
 * Checks number parsing and number formatting on fuzzer input. The whole input first goes to the
 * parser as text; with four bytes or more, the first four then serve as the bits of a float, which
 * is formatted and parsed back and has its quick digits compared with the exact ones. A broken
 * expectation aborts, which the fuzzer reports as a crash.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/number_parse.hpp"
#include "runtime/number_text.hpp"
#include "runtime/shown_digits.hpp"

namespace {

void parseArbitraryBytes(std::string_view bytes) {
  try {
    torvik::parseNumber(bytes);
  } catch (const torvik::FatalError& failure) {
    const int number = failure.number();
    if (number != torvik::error::overflow && number != torvik::error::typeMismatch) std::abort();
  }
}

// The text must read back as the value to within half a unit of its seventh digit, plus the
// rounding of that seven-digit decimal to single precision.
void roundTrip(float value) {
  if (!std::isfinite(value)) return;
  const float back = torvik::parseNumber(torvik::formatNumber(value));
  if (value == 0.0f) {
    // Negative zero equals 0.0f as well, so both zeros have to read back as positive zero.
    if (back != 0.0f || std::signbit(back)) std::abort();
    return;
  }
  const double magnitude = std::fabs(static_cast<double>(value));
  // For 1234.5 the logarithm floors to 3, so the unit is 10^-3 and half of it 0.0005. Zero has
  // returned above, because its logarithm is minus infinity.
  const double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - 6.0);
  const double floatStep =
      std::fabs(static_cast<double>(std::nextafter(back, 0.0f)) - static_cast<double>(back));
  const double slack = 0.5 * unit * (1.0 + 1e-9) + floatStep;
  const bool sameSign = std::signbit(back) == std::signbit(value);
  if (!sameSign || std::fabs(static_cast<double>(back) - static_cast<double>(value)) > slack) {
    std::fprintf(stderr, "%.9g reads back as %.9g\n", static_cast<double>(value),
                 static_cast<double>(back));
    std::abort();
  }
}

// Where the quick digits answer, they are the exact ones.
void quickDigitsAreExact(float value) {
  const float magnitude = std::fabs(value);
  if (!std::isfinite(magnitude) || magnitude == 0.0f) return;
  const std::optional<torvik::ShownDigits> quick = torvik::shownDigitsQuick(magnitude);
  // An empty quick answer passes, as the quick routine may decline a value.
  if (quick && *quick != torvik::shownDigitsExact(magnitude)) {
    std::fprintf(stderr, "quick digits of %.9g differ\n", static_cast<double>(value));
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  parseArbitraryBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (size >= 4) {
    float value = 0.0f;
    // Copied as bytes, since data need not be aligned for a float.
    std::memcpy(&value, data, sizeof value);
    roundTrip(value);
    quickDigitsAreExact(value);
  }
  return 0;
}
