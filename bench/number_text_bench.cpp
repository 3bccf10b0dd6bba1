#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "runtime/number_text.hpp"

namespace {

// What the editor formats every pass: the status values and small whole numbers.
void formatWholeNumbers(benchmark::State& state) {
  float value = -1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(torvik::formatNumber(value));
    value = value >= 39.0f ? -1.0f : value + 1.0f;
  }
}
BENCHMARK(formatWholeNumbers);

void formatSevenDigitFractions(benchmark::State& state) {
  const std::array<float, 4> values{2.0f / 3.0f, 123456.7f, 1.234568e-20f, 3.402823e38f};
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(torvik::formatNumber(values[next]));
    next = (next + 1) % values.size();
  }
}
BENCHMARK(formatSevenDigitFractions);

// A level file holds lines such as " 20 " and "-1 ".
void parseFileFields(benchmark::State& state) {
  const std::array<std::string, 4> fields{" 20", "-1", " 39", " 0"};
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(torvik::parseNumber(fields[next]));
    next = (next + 1) % fields.size();
  }
}
BENCHMARK(parseFileFields);

void parseExponentForms(benchmark::State& state) {
  const std::array<std::string, 4> fields{" 1.234568E+07", " .6666667", "-3.402823E+38",
                                          " 1.401298E-45"};
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(torvik::parseNumber(fields[next]));
    next = (next + 1) % fields.size();
  }
}
BENCHMARK(parseExponentForms);

}  // namespace
