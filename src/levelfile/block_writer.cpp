/*
 * Splits incoming bytes across one fixed block; a caller must end with flush(), or the last bytes
 * never reach the file.
 */
#include "levelfile/block_writer.hpp"

#include <algorithm>

namespace torvik {

void BlockWriter::put(std::string_view bytes) {
  while (!bytes.empty()) {
    // A block left full would make count 0 and the loop endless.
    if (length_ == kBlockSize) flush();
    const std::size_t count = std::min(bytes.size(), kBlockSize - length_);
    std::copy_n(bytes.begin(), count, block_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += count;
    bytes.remove_prefix(count);
  }
}

void BlockWriter::flush() {
  if (length_ == 0) return;
  file_.write({block_.data(), length_});
  length_ = 0;
}

}  // namespace torvik
