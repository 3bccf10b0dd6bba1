#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "levelfile/file_system.hpp"

namespace torvik {

// Gathers bytes into blocks of 512 for an OutputFile: a full block is written when the next
// byte is to be added, and the partly filled last one by flush().
class BlockWriter {
 public:
  static constexpr std::size_t kBlockSize = 512;

  explicit BlockWriter(OutputFile& file) noexcept : file_(file) {}
  void put(std::string_view bytes);
  void flush();

 private:
  OutputFile& file_;
  std::array<char, kBlockSize> block_{};
  std::size_t length_ = 0;
};

}  // namespace torvik
