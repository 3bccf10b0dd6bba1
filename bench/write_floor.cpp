// The floor of a redirected run's output: COUNT writes of BYTES bytes each to standard output,
// one for each pass, as a run that hands over each pass's picture in one write makes them.
// Prints the time of one write in nanoseconds on standard error, since standard output is
// what is measured. Usage: torvik_write_floor BYTES COUNT
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: torvik_write_floor BYTES COUNT\n", stderr);
    return 2;
  }
  const std::string block(std::stoul(argv[1]), 'x');
  const unsigned long count = std::stoul(argv[2]);
  const auto start = std::chrono::steady_clock::now();
  for (unsigned long i = 0; i < count; ++i) {
    if (::write(STDOUT_FILENO, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      std::perror("torvik_write_floor");
      return 1;
    }
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  std::fprintf(stderr, "%.2f\n", elapsed.count() / static_cast<double>(count));
  return 0;
}
