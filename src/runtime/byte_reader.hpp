#pragma once

#include <array>
#include <optional>

#include "runtime/byte_stream.hpp"

namespace torvik {

// Reads a source byte by byte in blocks of 512, with the last byte put back on request.
// A byte 1A hex ends the data: it and all behind it are never returned.
class ByteReader {
 public:
  explicit ByteReader(ByteSource& source) noexcept : source_(source) {}
  // The next byte, or nothing at the end of the data (every later call too).
  std::optional<char> next();
  // Makes the byte that next() returned last come again.
  void putBack() noexcept;

 private:
  ByteSource& source_;
  std::array<char, 512> block_{};
  std::size_t length_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
};

// Skips to the next numeric field, reads it with the delimiter behind it and returns its
// value; fatal error 62 when no field is left, and the failures of parseNumber.
float readNumber(ByteReader& reader);

}  // namespace torvik
