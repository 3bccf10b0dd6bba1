#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/byte_stream.hpp"
#include "runtime/console_device.hpp"
#include "support/memory_files.hpp"

namespace torvik::testing {

// Collects what is written, and counts the write calls.
class StringSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override;
  void flush() override { ++flushes; }
  std::string bytes;
  int writes = 0;
  int flushes = 0;
};

// A keyboard that types the queued key texts, one per poll, then ends the input, or ends
// the run as the signal `signalAtEnd` would. A poll takes the queued `inputs` first, then the
// keys.
class ScriptedDevice final : public ConsoleDevice {
 public:
  void takeOver() override;
  void giveBack() noexcept override { ++giveBacks; }
  ConsoleInput pollInput(const ScreenGrid& grid, bool settled) override;
  void present(const ScreenGrid&) override {}
  void waitForAnyKey(const ScreenGrid&) override { ++keyWaits; }
  // The work is done at each poll of a settled picture, as a terminal does before it waits.
  void doWhenIdle(IdleWork* work) noexcept override { idleWork = work; }

  std::deque<Text> keys;
  std::deque<ConsoleInput> inputs;
  std::function<void(const ScreenGrid&)> onPoll;  // sees the screen at each poll
  std::vector<bool> settledAtPoll;
  std::optional<int> signalAtEnd;
  IdleWork* idleWork = nullptr;
  int idleMoments = 0;
  bool refuseTakeOver = false;
  int takeOvers = 0;
  int giveBacks = 0;
  int keyWaits = 0;
};

// Standard error: collects the lines and notes how often `device` had been given back when
// the first line came.
class ErrorSink final : public ByteSink {
 public:
  explicit ErrorSink(const ScriptedDevice& device) : device_(device) {}
  void write(std::string_view written) override;
  void flush() override {}
  std::string bytes;
  int giveBacksAtFirstWrite = -1;

 private:
  const ScriptedDevice& device_;
};

}  // namespace torvik::testing
