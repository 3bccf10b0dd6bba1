// The editor with no terminal and every table slot in use, for KEYS passes of a key that is
// no command: run under callgrind twice with different KEYS, the difference of the
// instruction counts is the cost of that many passes, free of start-up and load.
//
// Usage: torvik_pass_count KEYS
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "editor/edit_operations.hpp"
#include "editor/program.hpp"
#include "levelfile/level_tables.hpp"
#include "runtime/console.hpp"
#include "runtime/console_device.hpp"
#include "runtime/number_text.hpp"

namespace torvik {
namespace {

class MemorySource final : public InputFile {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(std::span<char> buffer) override {
    const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    std::memcpy(buffer.data(), bytes_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// Holds one level file; the run ends at the end of its keys, before any save.
class OneLevel final : public FileSystem {
 public:
  explicit OneLevel(std::string content) : content_(std::move(content)) {}
  std::unique_ptr<InputFile> openForReading(std::string_view) override {
    return std::make_unique<MemorySource>(content_);
  }
  std::unique_ptr<OutputFile> openForReplacing(std::string_view) override { return nullptr; }
  bool exists(std::string_view) override { return true; }

 private:
  std::string content_;
};

std::string fullLevelFile() {
  LevelTables tables{};
  initTables(tables);
  for (int i = 0; i < 301; ++i) {
    placeWall(tables, static_cast<float>(2 + i % 38), 3.0F + static_cast<float>(i / 38));
  }
  for (int i = 0; i < 201; ++i) {
    placeDot(tables, static_cast<float>(2 + i % 38), 12.0F + static_cast<float>(i / 38));
  }
  for (int i = 0; i < 26; ++i) placeFace(tables, static_cast<float>(2 + i), 21.0F);
  std::string file;
  for (const float value : toFileOrder(tables)) file.append(formatNumber(value)).append(" \r\n");
  return file;
}

}  // namespace
}  // namespace torvik

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto passes = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10));
  torvik::NoDevice device;
  std::string answerThenKeys(passes + 1, 'q');
  answerThenKeys[0] = 'J';
  torvik::MemorySource keys(std::move(answerThenKeys));
  torvik::OneLevel files(torvik::fullLevelFile());
  torvik::Console console({device, nullptr, &keys, nullptr});
  return torvik::runProgram(console, files);
}
