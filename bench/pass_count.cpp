// The editor with no terminal and every table slot in use, for KEYS passes of a key that is
// no command: run under callgrind twice with different KEYS, the difference of the
// instruction counts is the cost of that many passes, free of start-up and load.
//
// Usage: torvik_pass_count KEYS
#include <cstdlib>
#include <string>

#include "bench_levels.hpp"
#include "editor/program.hpp"
#include "runtime/console.hpp"
#include "runtime/console_device.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto passes = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10));
  torvik::NoDevice device;
  std::string answerThenKeys(passes + 1, 'q');
  answerThenKeys[0] = 'J';
  torvik::testing::StringSource keys = torvik::bench::typedKeys(answerThenKeys);
  torvik::testing::MemoryFileSystem files =
      torvik::bench::levelDirectory(torvik::bench::levelFileOf(torvik::bench::fullTables()));
  torvik::Console console({device, nullptr, &keys, nullptr});
  return torvik::runProgram(console, files);
}
