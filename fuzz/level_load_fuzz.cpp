#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "levelfile/level_file.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "support/memory_files.hpp"

namespace {

using torvik::testing::MemoryFileSystem;
using torvik::testing::savedText;

// "level.map" holding `bytes`, handed out in blocks as large as the reader asks for, as a disk
// would.
MemoryFileSystem levelHolding(std::string bytes) {
  MemoryFileSystem files;
  files.files[std::string(torvik::kLevelFileName)] = std::move(bytes);
  files.readChunk = SIZE_MAX;
  return files;
}

bool isReaderFailure(int number) {
  return number == torvik::error::overflow || number == torvik::error::typeMismatch ||
         number == torvik::error::inputPastEndOfFile;
}

}  // namespace

// Any bytes load or fail as the reader fails; a level that loads saves as 1,056 lines, and
// that text, once loaded again, saves to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFileSystem files = levelHolding(std::string(reinterpret_cast<const char*>(data), size));
  torvik::LevelValues values{};
  try {
    torvik::loadLevel(files, values);
  } catch (const torvik::FatalError& failure) {
    if (isReaderFailure(failure.number())) return 0;
    std::fprintf(stderr, "load failed with error %d\n", failure.number());
    std::abort();
  }
  const std::string first = savedText(values);
  if (std::count(first.begin(), first.end(), '\n') != torvik::kLevelValueCount) std::abort();
  MemoryFileSystem again = levelHolding(first);
  torvik::LevelValues reloaded{};
  torvik::loadLevel(again, reloaded);
  if (savedText(reloaded) != first) {
    std::fprintf(stderr, "a saved level does not save the same after a load\n");
    std::abort();
  }
  return 0;
}
