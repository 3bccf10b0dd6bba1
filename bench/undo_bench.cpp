// Undo of one step, and its redo so that the next undo has one, on full tables: the work of
// Ctrl+Z and Ctrl+Y beside the pass that draws the picture, which is the same for every key.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "bench_levels.hpp"
#include "editor/edit_history.hpp"

namespace torvik {
namespace {

// A history of one step: the walls of a row of `cells` cells, erased by one typed "d" or by
// one right drag, as the editor notes them.
EditHistory historyOfErases(LevelTables& tables, int cells) {
  EditHistory history;
  for (int cell = 0; cell < cells; ++cell) {
    const float column = static_cast<float>(2 + cell);
    const std::optional<SlotEdit> edit = eraseObject(tables.walls, column, 3.0F);
    const SlotChange change{static_cast<std::uint8_t>(kWalls.order),
                            static_cast<std::uint16_t>(edit->slot), edit->before, edit->after};
    history.note({&change, 1}, {3, static_cast<std::uint8_t>(2 + cell)}, 1);
  }
  return history;
}

void undoAndRedo(benchmark::State& state, int cells) {
  LevelTables tables = bench::fullTables();
  EditHistory history = historyOfErases(tables, cells);
  for (auto _ : state) {
    benchmark::DoNotOptimize(history.undo(tables));
    benchmark::DoNotOptimize(history.redo(tables));
    benchmark::ClobberMemory();
  }
}

void undoAndRedoOfATypedErase(benchmark::State& state) {
  undoAndRedo(state, 1);
}
BENCHMARK(undoAndRedoOfATypedErase);

void undoAndRedoOfADragOver38Walls(benchmark::State& state) {
  undoAndRedo(state, 38);
}
BENCHMARK(undoAndRedoOfADragOver38Walls);

}  // namespace
}  // namespace torvik
