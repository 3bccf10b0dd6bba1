// The whole editor on the console model with no terminal, driven by N keys of redirected
// input: the cost of the editor alone. The counter "per_key" is the time of one key.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "bench_levels.hpp"
#include "editor/program.hpp"
#include "runtime/console.hpp"
#include "runtime/console_device.hpp"

namespace torvik {
namespace {

// The answer to the load question, then `count` keys: place a wall, a dot and a face, erase
// under the cursor (a clear for each object freed), and a key that is no command.
std::string keysAfter(char answer, std::size_t count) {
  constexpr std::string_view kCycle = " sedq";
  std::string keys(1, answer);
  for (std::size_t i = 0; i < count; ++i) keys.push_back(kCycle[i % kCycle.size()]);
  return keys;
}

void runHeadless(benchmark::State& state, char answer, const std::string& levelFile) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string keys = keysAfter(answer, count);
  for (auto _ : state) {
    NoDevice device;
    testing::StringSource input = bench::typedKeys(keys);
    testing::MemoryFileSystem files = bench::levelDirectory(levelFile);
    Console console({device, nullptr, &input, nullptr});
    benchmark::DoNotOptimize(runProgram(console, files));
    benchmark::DoNotOptimize(console.grid());
  }
  state.counters["keys"] = static_cast<double>(count);
  state.counters["per_key"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void emptyLevel(benchmark::State& state) {
  runHeadless(state, 'n', "");
}
BENCHMARK(emptyLevel)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000);

void fullLevel(benchmark::State& state) {
  static const std::string file = bench::levelFileOf(bench::fullTables());
  runHeadless(state, 'J', file);
}
BENCHMARK(fullLevel)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000);

}  // namespace
}  // namespace torvik
