#pragma once

#include <string_view>

#include "runtime/byte_stream.hpp"

namespace torvik::bench {

// Takes the notes of a file system that the benchmarks do not look at.
class DiscardingSink final : public ByteSink {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

}  // namespace torvik::bench
