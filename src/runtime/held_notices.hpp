#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/byte_stream.hpp"

namespace torvik {

// Notices of work that went ahead, such as a save whose directory could not be synced, kept
// to be said with the program's other notices once the terminal is back: said at once, they
// would land on the editor's screen and be lost with it. Each write is one notice's words,
// without the program's name.
class HeldNotices final : public ByteSink {
 public:
  void write(std::string_view words) override { held_.emplace_back(words); }
  void flush() override {}
  // The notices held so far, in the order they came; none are held afterwards.
  std::vector<std::string> take() noexcept { return std::exchange(held_, {}); }

 private:
  std::vector<std::string> held_;
};

// Says each notice written to it at once on `errors`, after the program's name, laid out as
// the program's other notices: for a program that never holds the terminal.
class SaidNotices final : public ByteSink {
 public:
  SaidNotices(ByteSink& errors, std::string_view programName) noexcept
      : errors_(errors), programName_(programName) {}
  void write(std::string_view words) override;
  void flush() override { errors_.flush(); }

 private:
  ByteSink& errors_;
  std::string_view programName_;
};

}  // namespace torvik
