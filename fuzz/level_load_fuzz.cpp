#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "levelfile/level_file.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"

namespace {

// The fuzzer's bytes as the content of "level.map", handed out in blocks as a disk would.
class BytesFile final : public torvik::InputFile {
 public:
  explicit BytesFile(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(std::span<char> buffer) override {
    const std::size_t count = std::min(buffer.size(), bytes_.size());
    std::memcpy(buffer.data(), bytes_.data(), count);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
};

class SavedFile final : public torvik::OutputFile {
 public:
  explicit SavedFile(std::string& content) : content_(content) {}
  void write(std::string_view bytes) override { pending_.append(bytes); }
  void commit() override { content_ = pending_; }

 private:
  std::string& content_;
  std::string pending_;
};

// One file, "level.map", in memory.
class OneFileSystem final : public torvik::FileSystem {
 public:
  explicit OneFileSystem(std::string content) : content_(std::move(content)) {}
  std::unique_ptr<torvik::InputFile> openForReading(std::string_view) override {
    return std::make_unique<BytesFile>(content_);
  }
  std::unique_ptr<torvik::OutputFile> openForReplacing(std::string_view) override {
    return std::make_unique<SavedFile>(content_);
  }
  bool exists(std::string_view name) override { return name == torvik::kLevelFileName; }
  const std::string& content() const noexcept { return content_; }

 private:
  std::string content_;
};

bool isReaderFailure(int number) {
  return number == torvik::error::overflow || number == torvik::error::typeMismatch ||
         number == torvik::error::inputPastEndOfFile;
}

std::string savedText(const torvik::LevelValues& values) {
  OneFileSystem files("");
  torvik::saveLevel(files, values);
  return files.content();
}

}  // namespace

// Any bytes load or fail as the reader fails; a level that loads saves as 1,056 lines, and
// that text, once loaded again, saves to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OneFileSystem files(std::string(reinterpret_cast<const char*>(data), size));
  torvik::LevelValues values{};
  try {
    torvik::loadLevel(files, values);
  } catch (const torvik::FatalError& failure) {
    if (isReaderFailure(failure.number())) return 0;
    std::fprintf(stderr, "load failed with error %d\n", failure.number());
    std::abort();
  }
  const std::string first = savedText(values);
  if (std::count(first.begin(), first.end(), '\n') != torvik::kLevelValueCount) std::abort();
  OneFileSystem again(first);
  torvik::LevelValues reloaded{};
  torvik::loadLevel(again, reloaded);
  if (savedText(reloaded) != first) {
    std::fprintf(stderr, "a saved level does not save the same after a load\n");
    std::abort();
  }
  return 0;
}
