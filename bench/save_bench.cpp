// A save of the editor beside its floor, in the same run and the same directory: the fewest
// calls that replace a file durably (create, write, fsync, close, rename, and the open, fsync
// and close of the directory), and for the rewrite in place an open, a write, an fsync and a
// close. They alternate, so that the disk's mood touches all alike; the counters are medians:
// the whole save, its file system part alone (the level text made beforehand), the floor,
// and the whole save over the floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "discarding_sink.hpp"
#include "levelfile/level_file.hpp"
#include "levelfile/previous_level.hpp"
#include "platform/files/posix_file_system.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool must(bool done) {
  if (!done) std::abort();
  return done;
}

void floorReplacing(const std::string& text) {
  const int file = ::open(".level.map.floor", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  must(file >= 0 && ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  must(::fsync(file) == 0 && ::close(file) == 0);
  must(::rename(".level.map.floor", "level.map") == 0);
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  must(directory >= 0 && ::fsync(directory) == 0 && ::close(directory) == 0);
}

void floorInPlace(const std::string& text) {
  const int file = ::open("level.map", O_WRONLY | O_CLOEXEC);
  must(file >= 0 &&
       ::pwrite(file, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
  must(::fsync(file) == 0 && ::close(file) == 0);
}

double medianMicroseconds(std::vector<double>& samples) {
  const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}

template <typename Action>
double timed(Action action) {
  const auto start = Clock::now();
  action();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

enum class Save {
  replacing,  // saveLevel
  inPlace,    // saveLevel of a level with a second name, which it rewrites where it stands
  atEscape,   // the editor's save: its turn, the look at the old level, the swap of the names
};

// In a fresh directory under the temporary directory. The save at Esc saves the level that
// is there, so that it writes no backup and its own steps show beside the floor.
void saveBesideFloor(benchmark::State& state, Save save) {
  const bool inPlace = save == Save::inPlace;
  std::string pattern = (fs::temp_directory_path() / "torvik-save-bench-XXXXXX").string();
  must(::mkdtemp(pattern.data()) != nullptr);
  const fs::path previous = fs::current_path();
  fs::current_path(pattern);
  torvik::LevelValues values{};
  values.fill(-1.0F);
  const std::string text = torvik::levelText(values);
  floorReplacing(text);
  if (inPlace) fs::create_hard_link("level.map", "second-name.map");

  torvik::bench::DiscardingSink notes;
  torvik::platform::PosixFileSystem files(notes);
  std::vector<double> ours;
  std::vector<double> files_only;
  std::vector<double> floor;
  const torvik::SeenOnDisk seen = torvik::lookAtDisk(files, torvik::kLevelFileName);
  for (auto _ : state) {
    ours.push_back(timed([&] {
      if (save != Save::atEscape) return torvik::saveLevel(files, values);
      must(!torvik::saveLevelKeepingPrevious(files, values, torvik::kLevelFileName, seen)
                .keptIn.has_value());
    }));
    floor.push_back(timed([&] { inPlace ? floorInPlace(text) : floorReplacing(text); }));
    files_only.push_back(timed([&] {
      const auto file = files.openForReplacing(torvik::kLevelFileName);
      file->write(text);
      file->commit();
    }));
  }
  const double oursMedian = medianMicroseconds(ours);
  const double floorMedian = medianMicroseconds(floor);
  state.counters["ours_us"] = oursMedian;
  state.counters["file_system_us"] = medianMicroseconds(files_only);
  state.counters["floor_us"] = floorMedian;
  state.counters["ratio"] = oursMedian / floorMedian;
  fs::current_path(previous);
  fs::remove_all(pattern);
}

void saveReplacing(benchmark::State& state) {
  saveBesideFloor(state, Save::replacing);
}
BENCHMARK(saveReplacing)->Iterations(300)->Unit(benchmark::kMillisecond);

void saveInPlace(benchmark::State& state) {
  saveBesideFloor(state, Save::inPlace);
}
BENCHMARK(saveInPlace)->Iterations(300)->Unit(benchmark::kMillisecond);

void saveAtEscape(benchmark::State& state) {
  saveBesideFloor(state, Save::atEscape);
}
BENCHMARK(saveAtEscape)->Iterations(300)->Unit(benchmark::kMillisecond);

// The editor's save at Esc, which keeps the level it replaces in level.map~, beside the plain
// save, alternating; each save replaces a level that differs from it, so every one of the
// saves that keep the previous level writes a backup.
void saveKeepingPrevious(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "torvik-save-bench-XXXXXX").string();
  must(::mkdtemp(pattern.data()) != nullptr);
  const fs::path previous = fs::current_path();
  fs::current_path(pattern);
  torvik::LevelValues empty{};
  empty.fill(-1.0F);
  torvik::LevelValues walled = empty;
  walled[0] = 20.0F;
  walled[1] = 12.0F;

  torvik::bench::DiscardingSink notes;
  torvik::platform::PosixFileSystem files(notes);
  torvik::saveLevel(files, empty);
  std::vector<double> keeping;
  std::vector<double> plain;
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    keeping.push_back(timed([&] {
      must(torvik::saveLevelKeepingPrevious(files, odd ? walled : empty).keptIn.has_value());
    }));
    odd = !odd;
    plain.push_back(timed([&] { torvik::saveLevel(files, odd ? walled : empty); }));
  }
  const double keepingMedian = medianMicroseconds(keeping);
  const double plainMedian = medianMicroseconds(plain);
  state.counters["keeping_us"] = keepingMedian;
  state.counters["plain_us"] = plainMedian;
  state.counters["ratio"] = keepingMedian / plainMedian;
  fs::current_path(previous);
  fs::remove_all(pattern);
}
BENCHMARK(saveKeepingPrevious)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
