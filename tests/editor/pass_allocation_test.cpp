// Counts heap allocations between key polls: a pass of the main loop must make none.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

#include "editor/program.hpp"
#include "runtime/key_texts.hpp"
#include "support/fakes.hpp"

namespace {
std::atomic<long> allocations{0};
}

// Once g++ 12 inlines both of these into one caller, it takes the free below for a mismatch
// with operator new, not seeing that it is the same pair's own malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
#pragma GCC diagnostic pop

namespace torvik {
namespace {

TEST(MainLoopPass, MakesNoHeapAllocation) {
  testing::ScriptedDevice device;
  const Text right{keys::right};
  for (const char* key : {"n", "", " ", "s", "e", "d", "", "x"}) device.keys.emplace_back(key);
  for (int i = 0; i < 5; ++i) device.keys.push_back(right);
  device.keys.emplace_back(keys::escape);
  std::array<long, 32> countAtPoll{};
  std::size_t polls = 0;
  device.onPoll = [&](const ScreenGrid&) { countAtPoll[polls++] = allocations.load(); };
  const std::size_t keyCount = device.keys.size();
  testing::MemoryFileSystem files;
  Console console{{device}};

  ASSERT_EQ(runProgram(console, files), 0);

  ASSERT_EQ(polls, keyCount);
  // Poll 0 answers the question; every pass runs from one poll to the next.
  for (std::size_t poll = 2; poll < polls; ++poll) {
    EXPECT_EQ(countAtPoll[poll] - countAtPoll[poll - 1], 0) << "pass polled at " << poll - 1;
  }
}

}  // namespace
}  // namespace torvik
