#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace torvik {

// A sequence of bytes read in blocks: standard input, an open file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills the front of `buffer`; returns how many bytes came, 0 at the end. Failures throw.
  virtual std::size_t read(std::span<char> buffer) = 0;
};

// Where bytes go: standard output, standard error.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

}  // namespace torvik
