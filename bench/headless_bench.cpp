// The whole editor on the console model with no terminal, driven by N keys of redirected
// input: the cost of the editor alone. The counter "per_key" is the time of one key.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "editor/edit_operations.hpp"
#include "editor/program.hpp"
#include "levelfile/level_tables.hpp"
#include "runtime/console.hpp"
#include "runtime/console_device.hpp"
#include "runtime/number_text.hpp"

namespace torvik {
namespace {

class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(std::span<char> buffer) override {
    const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    std::memcpy(buffer.data(), bytes_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

class InputFromBytes final : public InputFile {
 public:
  explicit InputFromBytes(std::string_view bytes) : source_(bytes) {}
  std::size_t read(std::span<char> buffer) override { return source_.read(buffer); }

 private:
  BytesSource source_;
};

class DiscardedOutput final : public OutputFile {
 public:
  void write(std::string_view) override {}
  void commit() override {}
};

// A directory that holds one level file and throws away what is saved.
class OneLevelFile final : public FileSystem {
 public:
  explicit OneLevelFile(std::string content) : content_(std::move(content)) {}
  std::unique_ptr<InputFile> openForReading(std::string_view) override {
    return std::make_unique<InputFromBytes>(content_);
  }
  std::unique_ptr<OutputFile> openForReplacing(std::string_view) override {
    return std::make_unique<DiscardedOutput>();
  }
  bool exists(std::string_view) override { return true; }

 private:
  std::string content_;
};

// Every slot in use: walls on rows 3..10, dots on rows 12..17 (one of them under the
// cursor), faces on row 21.
std::string fullLevelFile() {
  LevelTables tables{};
  initTables(tables);
  for (int i = 0; i < 301; ++i)
    placeWall(tables, static_cast<float>(2 + i % 38), 3.0F + static_cast<float>(i / 38));
  for (int i = 0; i < 201; ++i)
    placeDot(tables, static_cast<float>(2 + i % 38), 12.0F + static_cast<float>(i / 38));
  for (int i = 0; i < 26; ++i) placeFace(tables, static_cast<float>(2 + i), 21.0F);
  std::string file;
  for (const float value : toFileOrder(tables)) file.append(formatNumber(value)).append(" \r\n");
  return file;
}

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
    BytesSource input(keys);
    OneLevelFile files(levelFile);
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
  static const std::string file = fullLevelFile();
  runHeadless(state, 'J', file);
}
BENCHMARK(fullLevel)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000);

}  // namespace
}  // namespace torvik
