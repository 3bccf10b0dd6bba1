// The journal's writer thread, on a file whose writes wait until the test lets them go.
#include "platform/files/journal_thread.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/error_table.hpp"

namespace torvik::platform {
namespace {

struct Write {
  std::uint64_t sequence;
  std::size_t offset;
  float firstValue;
};

// Each write waits until `release` lets it go; the writes and the records they left are kept.
struct GatedFile final : HeldFile {
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    int begun = 0;
    int released = 0;
    bool refuse = false;
    std::vector<Write> writes;
    std::string content = journalHeader({1, 2});
  };
  explicit GatedFile(Shared& shared) : shared_(shared) {}
  void writeSynced(std::string_view bytes, std::size_t offset) override {
    std::unique_lock lock(shared_.mutex);
    const int number = ++shared_.begun;
    shared_.changed.notify_all();
    shared_.changed.wait(lock, [&] { return shared_.released >= number; });
    if (shared_.refuse) fail(error::diskFull, place::journalWrite, 28);
    shared_.content.replace(offset, bytes.size(), bytes);
    const std::optional<JournalRecord> record = lastWholeRecord(shared_.content);
    shared_.writes.push_back({record->sequence, offset, record->level[0]});
  }
  void remove() noexcept override {}
  Shared& shared_;
};

LevelValues levelNumbered(float number) {
  LevelValues level{};
  level[0] = number;
  return level;
}

void waitForBegun(GatedFile::Shared& shared, int count) {
  std::unique_lock lock(shared.mutex);
  shared.changed.wait(lock, [&] { return shared.begun >= count; });
}

void release(GatedFile::Shared& shared, int count) {
  const std::lock_guard lock(shared.mutex);
  shared.released = count;
  shared.changed.notify_all();
}

// While one record is being written the keys go on: of the levels handed over meanwhile only
// the newest is written next, in the other slot, so that the one before stays whole.
TEST(JournalThread, WritesTheNewestLevelInTheOtherSlotDropsTheRest) {
  GatedFile::Shared shared;
  const auto writer = writeOnThread(std::make_unique<GatedFile>(shared));
  writer->hand(levelNumbered(1), 10);
  waitForBegun(shared, 1);
  for (const float level : {2.0F, 3.0F, 4.0F}) writer->hand(levelNumbered(level), 11);
  release(shared, 2);
  EXPECT_FALSE(writer->finish());
  const std::lock_guard lock(shared.mutex);
  ASSERT_EQ(shared.writes.size(), 2U);
  EXPECT_EQ(shared.writes[0].firstValue, 1.0F);
  EXPECT_EQ(shared.writes[1].firstValue, 4.0F);
  EXPECT_EQ(shared.writes[1].sequence, shared.writes[0].sequence + 1);
  EXPECT_NE(shared.writes[1].offset, shared.writes[0].offset);
}

TEST(JournalThread, AFailedRecordEndsTheWritingAndIsToldOnce) {
  GatedFile::Shared shared;
  shared.refuse = true;
  const auto writer = writeOnThread(std::make_unique<GatedFile>(shared));
  writer->hand(levelNumbered(1), 10);
  release(shared, 1);
  const std::optional<FatalError>& failure = writer->finish();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->systemError(), 28);
  EXPECT_TRUE(writer->failed());
  writer->hand(levelNumbered(2), 11);
  const std::lock_guard lock(shared.mutex);
  EXPECT_EQ(shared.begun, 1) << "nothing is written after a failure";
}

}  // namespace
}  // namespace torvik::platform
