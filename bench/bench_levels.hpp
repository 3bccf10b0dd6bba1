#pragma once

// What the editor's benchmarks run on: a level with every slot in use, as tables and as the
// file a save writes, and a directory that holds that file and throws saves away.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "editor/edit_operations.hpp"
#include "levelfile/file_system.hpp"
#include "levelfile/level_file.hpp"
#include "levelfile/level_tables.hpp"
#include "runtime/byte_stream.hpp"

namespace torvik::bench {

// Walls on rows 3..10, dots on rows 12..17 (one of them under the cursor), faces on row 21.
inline LevelTables fullTables() {
  LevelTables tables{};
  initTables(tables);
  for (int i = 0; i < 301; ++i) {
    placeWall(tables, static_cast<float>(2 + i % 38), 3.0F + static_cast<float>(i / 38));
  }
  for (int i = 0; i < 201; ++i) {
    placeDot(tables, static_cast<float>(2 + i % 38), 12.0F + static_cast<float>(i / 38));
  }
  for (int i = 0; i < 26; ++i) placeFace(tables, static_cast<float>(2 + i), 21.0F);
  return tables;
}

inline std::string levelFileOf(const LevelTables& tables) {
  std::string file;
  for (const float value : toFileOrder(tables)) writeNumberLine(file, value);
  return file;
}

class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(std::span<char> buffer) override {
    const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    std::memcpy(buffer.data(), bytes_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

class OneLevelFile final : public FileSystem {
 public:
  explicit OneLevelFile(std::string content) : content_(std::move(content)) {}
  std::unique_ptr<InputFile> openForReading(std::string_view) override {
    return std::make_unique<Input>(content_);
  }
  std::unique_ptr<OutputFile> openForReplacing(std::string_view) override {
    return std::make_unique<DiscardedOutput>();
  }
  bool exists(std::string_view) override { return true; }

 private:
  class Input final : public InputFile {
   public:
    explicit Input(std::string_view bytes) : source_(bytes) {}
    std::size_t read(std::span<char> buffer) override { return source_.read(buffer); }

   private:
    BytesSource source_;
  };
  class DiscardedOutput final : public OutputFile {
   public:
    void write(std::string_view) override {}
    void commit() override {}
  };
  std::string content_;
};

}  // namespace torvik::bench
