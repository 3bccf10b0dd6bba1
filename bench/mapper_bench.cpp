// torvik-map's work per level, without starting a process: the check of a file on disk, the
// PNG picture of a level, and the JSON form both ways.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "discarding_sink.hpp"
#include "levelfile/level_file.hpp"
#include "mapper/level_check.hpp"
#include "mapper/level_json.hpp"
#include "mapper/loaded_picture.hpp"
#include "mapper/mapper_program.hpp"
#include "mapper/png_picture.hpp"
#include "platform/files/posix_file_system.hpp"

namespace torvik::mapper {
namespace {

// A level with few objects, and one whose tables are full of objects that overlap.
const char* const kLevels[] = {TORVIK_SOURCE_DIR "/fuzz/corpus/level_load/fresh-save",
                               TORVIK_SOURCE_DIR "/fuzz/corpus/level_load/placed-objects"};

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void checkFile(benchmark::State& state) {
  torvik::bench::DiscardingSink notes;
  platform::PosixFileSystem files(notes);
  const char* const level = kLevels[state.range(0)];
  for (auto _ : state) {
    LevelValues values{};
    loadLevel(files, values, level);
    benchmark::DoNotOptimize(levelWarnings(tablesFromFileOrder(values)));
  }
}
BENCHMARK(checkFile)->Arg(0)->Arg(1);

void renderPng(benchmark::State& state) {
  torvik::bench::DiscardingSink notes;
  platform::PosixFileSystem files(notes);
  LevelValues values{};
  loadLevel(files, values, kLevels[state.range(0)]);
  std::string problem;
  const std::optional<PsfFont> font = PsfFont::parse(bytesOf(defaultFontPaths().front()), problem);
  if (!font) {
    state.SkipWithError("no console font");
    return;
  }
  std::string error;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pngPicture(loadedPicture(tablesFromFileOrder(values)), *font,
                                        static_cast<int>(state.range(1)), error));
  }
}
BENCHMARK(renderPng)->Args({0, 1})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMillisecond);

void toAndFromJson(benchmark::State& state) {
  torvik::bench::DiscardingSink notes;
  platform::PosixFileSystem files(notes);
  LevelValues values{};
  loadLevel(files, values, kLevels[state.range(0)]);
  std::string problem;
  for (auto _ : state) {
    benchmark::DoNotOptimize(levelFromJson(levelJson(tablesFromFileOrder(values)), problem));
  }
}
BENCHMARK(toAndFromJson)->Arg(0)->Arg(1);

}  // namespace
}  // namespace torvik::mapper
