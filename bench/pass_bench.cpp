// The drawing of one main-loop pass on the console model, with empty and with full tables.
#include <benchmark/benchmark.h>

#include "display/playfield_drawing.hpp"
#include "editor/edit_operations.hpp"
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
  LevelTables tables{};
  initTables(tables);
  for (int i = 0; i < 301; ++i)
    placeWall(tables, static_cast<float>(2 + i % 38), 3.0F + static_cast<float>(i / 38));
  for (int i = 0; i < 201; ++i)
    placeDot(tables, static_cast<float>(2 + i % 38), 12.0F + static_cast<float>(i / 38));
  for (int i = 0; i < 26; ++i) placeFace(tables, static_cast<float>(2 + i), 21.0F);
  drawOnePass(state, tables);
}
BENCHMARK(fullLevel);

}  // namespace
}  // namespace torvik
