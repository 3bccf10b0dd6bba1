#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/byte_stream.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik::platform {

// Opens /dev/null on each of standard input, output and error that is closed, so that no file
// or terminal opened later takes its number; false when that cannot be done. Must run before
// anything else is opened.
bool fillClosedStandardStreams() noexcept;

// Something that waits for a descriptor to have input while it answers what else may come.
class InputWait {
 public:
  virtual void waitUntilReadable(int descriptor) = 0;

 protected:
  ~InputWait() = default;
};

// Reads a file descriptor, waiting for it when it has nothing yet.
class DescriptorSource final : public ByteSource {
 public:
  explicit DescriptorSource(int descriptor) noexcept : descriptor_(descriptor) {}
  std::size_t read(std::span<char> buffer) override;
  // From now on each read first waits through `wait`, which must outlive the reads.
  void waitThrough(InputWait* wait) noexcept { wait_ = wait; }

 private:
  int descriptor_;
  InputWait* wait_ = nullptr;
};

// Writes a file descriptor through a buffer, so that a pass of the editor costs one write
// call rather than one per character. Once a write has failed, every later one fails at once
// with the same error, and what the buffer held is dropped. A failure is raised at `where` and
// names the stream `name`.
class DescriptorSink final : public ByteSink {
 public:
  DescriptorSink(int descriptor, std::size_t capacity, FailurePlace where, std::string name);
  ~DescriptorSink() override;
  DescriptorSink(const DescriptorSink&) = delete;
  DescriptorSink& operator=(const DescriptorSink&) = delete;
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  void writeAll(std::string_view bytes);
  int descriptor_;
  FailurePlace where_;
  std::string name_;
  std::vector<char> buffer_;
  std::optional<FatalError> failure_;
};

// Standard input, output and error, and whether the first two are terminals.
class StandardStreams {
 public:
  StandardStreams();
  bool inputIsTerminal() const noexcept { return inputIsTerminal_; }
  bool outputIsTerminal() const noexcept { return outputIsTerminal_; }
  // Null when the stream is the terminal, which the console device drives instead.
  ByteSource* redirectedInput() noexcept { return inputIsTerminal_ ? nullptr : &input_; }
  ByteSink* redirectedOutput() noexcept { return outputIsTerminal_ ? nullptr : &output_; }
  ByteSource& input() noexcept { return input_; }
  ByteSink& output() noexcept { return output_; }
  ByteSink& error() noexcept { return error_; }
  void waitForInputThrough(InputWait* wait) noexcept { input_.waitThrough(wait); }

 private:
  bool inputIsTerminal_;
  bool outputIsTerminal_;
  DescriptorSource input_;
  DescriptorSink output_;
  DescriptorSink error_;
};

}  // namespace torvik::platform
