// The memory floor of any program on the shared C and C++ run-time libraries: it reads its
// standard input to the end in small blocks, as a redirected editor run does, and writes one
// line made with the C++ library, so that the library is loaded as it is for the editor.
#include <array>
#include <cstdio>
#include <string>

int main() {
  std::array<char, 4096> block{};
  std::size_t bytes = 0;
  for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), stdin)) > 0;) {
    bytes += got;
  }
  const std::string line = std::to_string(bytes) + '\n';
  std::fputs(line.c_str(), stdout);
}
