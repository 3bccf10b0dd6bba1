#include "support/fakes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik::testing {

void StringSink::write(std::string_view written) {
  ++writes;
  bytes.append(written);
}

void ErrorSink::write(std::string_view written) {
  if (bytes.empty()) giveBacksAtFirstWrite = device_.giveBacks;
  bytes.append(written);
}

std::size_t StringSource::read(std::span<char> buffer) {
  const std::size_t count = std::min({buffer.size(), chunk_, bytes_.size() - position_});
  std::memcpy(buffer.data(), bytes_.data() + position_, count);
  position_ += count;
  return count;
}

void ScriptedDevice::takeOver() {
  if (refuseTakeOver) fail(error::illegalFunctionCall, place::setWidth40);
  ++takeOvers;
}

Text ScriptedDevice::pollKey(const ScreenGrid& grid, bool settled) {
  settledAtPoll.push_back(settled);
  if (onPoll) onPoll(grid);
  if (keys.empty() && signalAtEnd) throw EndedBySignal(*signalAtEnd);
  if (keys.empty()) throw InputEnded();
  Text key = keys.front();
  keys.pop_front();
  return key;
}

namespace {

class MemoryInput final : public InputFile {
 public:
  explicit MemoryInput(std::string content) : source_(std::move(content), 512) {}
  std::size_t read(std::span<char> buffer) override { return source_.read(buffer); }

 private:
  StringSource source_;
};

std::string_view directoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? "." : path.substr(0, slash);
}

class MemoryOutput final : public OutputFile {
 public:
  MemoryOutput(MemoryFileSystem& files, std::string name) : files_(files), name_(std::move(name)) {}
  void write(std::string_view bytes) override {
    ++files_.writeCalls;
    if (files_.refusingDirectories.contains(directoryOf(name_))) {
      fail(error::diskFull, place::saveWrite, ENOSPC);
    }
    content_.append(bytes);
  }
  void commit() override { files_.files[name_] = content_; }

 private:
  MemoryFileSystem& files_;
  std::string name_;
  std::string content_;
};

}  // namespace

std::unique_ptr<InputFile> MemoryFileSystem::openForReading(std::string_view name) {
  const auto found = files.find(name);
  if (found == files.end()) fail(error::fileNotFound, place::loadOpen);
  return std::make_unique<MemoryInput>(found->second);
}

std::unique_ptr<OutputFile> MemoryFileSystem::openForReplacing(std::string_view name) {
  return std::make_unique<MemoryOutput>(*this, std::string(name));
}

}  // namespace torvik::testing
