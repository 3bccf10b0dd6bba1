// The drawing of one main-loop pass on the console model, with empty and with full tables.
#include <benchmark/benchmark.h>

#include "bench_levels.hpp"
#include "display/playfield_drawing.hpp"
#include "runtime/console.hpp"
#include "runtime/console_device.hpp"

namespace torvik {
namespace {

void drawOnePass(benchmark::State& state, const LevelTables& tables) {
  NoDevice device;
  Console console{{device}};
  console.setWidth40();
  for (auto _ : state) {
    drawHud(console, 0.0F, 0.0F, 0.0F);
    drawPlayfield(console, tables);
    drawCursor(console, 12, 20);
    drawStartMarker(console);
    benchmark::DoNotOptimize(console.grid());
  }
}

void emptyLevel(benchmark::State& state) {
  LevelTables tables{};
  initTables(tables);
  drawOnePass(state, tables);
}
BENCHMARK(emptyLevel);

void fullLevel(benchmark::State& state) {
  drawOnePass(state, bench::fullTables());
}
BENCHMARK(fullLevel);

}  // namespace
}  // namespace torvik
