// The number text beside the standard library on the same values and fields: formatNumber
// against std::to_chars(general, 7), parseNumber against std::from_chars. Each benchmark
// is named "<operation>/<values>", with the values "whole" (what a level holds), "minusOne"
// (the erased marker) and "other" (fractions and exponent forms).
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/number_parse.hpp"
#include "runtime/number_text.hpp"

namespace torvik {
namespace {

// Holds 0 to 39, the same forty numbers in the same order as kWholeFields, so the formatting and
// parsing runs cover equal values.
const std::vector<float> kWholeValues = [] {
  std::vector<float> values;
  for (int n = 0; n <= 39; ++n) values.push_back(static_cast<float>(n));
  return values;
}();
const std::vector<float> kMinusOne{-1.0f};
// 2/3 needs rounding at the seventh digit, 12345678 has one digit too many and goes to exponent
// form, and the last two lie at the upper and lower ends of the float range.
const std::vector<float> kOtherValues{2.0f / 3.0f,   0.1f,          1.5f,
                                      123456.7f,     -0.25f,        12345678.0f,
                                      1.234568e-20f, 3.402823e+38f, 1.401298e-45f};

// The fields as readNumber hands them over: the leading blanks are gone.
const std::vector<std::string_view> kWholeFields{
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13",
    "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27",
    "28", "29", "30", "31", "32", "33", "34", "35", "36", "37", "38", "39"};
const std::vector<std::string_view> kMinusOneField{"-1"};
// The seven-digit texts of kOtherValues, index by index. Rounding loses digits: 12345678 stands
// here as 1.234568E+07, which reads back as 12345680.
const std::vector<std::string_view> kOtherFields{".6666667",     ".1",           "1.5",
                                                 "123456.7",     "-.25",         "1.234568E+07",
                                                 "1.234568E-20", "3.402823E+38", "1.401298E-45"};

// The list must not be empty, since its first element is read before any size check.
void formatNumberOn(benchmark::State& state, const std::vector<float>* values) {
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(formatNumber((*values)[next]));
    // Wraps by comparison, which keeps a division out of the timed loop. With one value, 0 + 1
    // equals the size and next stays 0.
    next = next + 1 == values->size() ? 0 : next + 1;
  }
}

void toCharsOn(benchmark::State& state, const std::vector<float>* values) {
  // Seven significant digits need far less than 32 characters (-1.234568e-20 takes 13), so the
  // conversion cannot run out of room and its error code is not read.
  std::array<char, 32> buffer{};
  std::size_t next = 0;
  for (auto _ : state) {
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                       (*values)[next], std::chars_format::general, 7);
    benchmark::DoNotOptimize(written.ptr);
    // The pointer alone would not keep the written characters alive for the optimizer, so the
    // buffer is marked as used too.
    benchmark::DoNotOptimize(buffer);
    next = next + 1 == values->size() ? 0 : next + 1;
  }
}

void parseNumberOn(benchmark::State& state, const std::vector<std::string_view>* fields) {
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parseNumber((*fields)[next]));
    next = next + 1 == fields->size() ? 0 : next + 1;
  }
}

void fromCharsOn(benchmark::State& state, const std::vector<std::string_view>* fields) {
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string_view field = (*fields)[next];
    // Set anew on each pass because from_chars leaves its target untouched when it fails.
    float value = 0.0f;
    std::from_chars(field.data(), field.data() + field.size(), value);
    benchmark::DoNotOptimize(value);
    next = next + 1 == fields->size() ? 0 : next + 1;
  }
}

// Name replaces the default formatNumberOn/whole, so a filter on "/whole" selects both sides of
// the comparison. The time reported is the mean over the list's values.
BENCHMARK_CAPTURE(formatNumberOn, whole, &kWholeValues)->Name("formatNumber/whole");
BENCHMARK_CAPTURE(toCharsOn, whole, &kWholeValues)->Name("to_chars/whole");
BENCHMARK_CAPTURE(formatNumberOn, minusOne, &kMinusOne)->Name("formatNumber/minusOne");
BENCHMARK_CAPTURE(toCharsOn, minusOne, &kMinusOne)->Name("to_chars/minusOne");
BENCHMARK_CAPTURE(formatNumberOn, other, &kOtherValues)->Name("formatNumber/other");
BENCHMARK_CAPTURE(toCharsOn, other, &kOtherValues)->Name("to_chars/other");

BENCHMARK_CAPTURE(parseNumberOn, whole, &kWholeFields)->Name("parseNumber/whole");
BENCHMARK_CAPTURE(fromCharsOn, whole, &kWholeFields)->Name("from_chars/whole");
BENCHMARK_CAPTURE(parseNumberOn, minusOne, &kMinusOneField)->Name("parseNumber/minusOne");
BENCHMARK_CAPTURE(fromCharsOn, minusOne, &kMinusOneField)->Name("from_chars/minusOne");
// Both parsers cycle through the same nine fields, so their means compare directly.
BENCHMARK_CAPTURE(parseNumberOn, other, &kOtherFields)->Name("parseNumber/other");
BENCHMARK_CAPTURE(fromCharsOn, other, &kOtherFields)->Name("from_chars/other");

}  // namespace
}  // namespace torvik
