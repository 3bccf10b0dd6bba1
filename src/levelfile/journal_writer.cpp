/*
 * Writes each level handed over as the journal's next record before the call returns. AtOnceWriter
 * owns the file and lends it to JournalRecords, which counts the sequence and so picks the slot;
 * the first refusal is kept for finish() and stops later writes.
 */
#include "levelfile/journal_writer.hpp"

#include <utility>

namespace torvik {

bool JournalRecords::write(HeldFile& file, const LevelValues& level, std::int64_t time,
                           std::optional<FatalError>& failure) noexcept {
  try {
    const JournalRecord record{sequence_ + 1, time, level};
    putJournalRecord(record, record_);
    file.writeSynced(record_, journalRecordOffset(record.sequence));
    // Counted only once the write went through, so that a record given up for lack of memory
    // leaves its number, and its slot, to the next one.
    sequence_ = record.sequence;
    return true;
  } catch (const FatalError& refused) {
    try {
      failure = refused;
    } catch (...) {
      failure.reset();
    }
  } catch (...) {
    // No memory for the record: the journal keeps the last one it has.
    return true;
  }
  return false;
}

namespace {

class AtOnceWriter final : public JournalWriter {
 public:
  explicit AtOnceWriter(std::unique_ptr<HeldFile> file) noexcept : file_(std::move(file)) {}
  void hand(const LevelValues& level, std::int64_t time) noexcept override {
    if (!failed_) failed_ = !records_.write(*file_, level, time, failure_);
  }
  bool failed() const noexcept override { return failed_; }
  const std::optional<FatalError>& finish() noexcept override { return failure_; }
  void remove() noexcept override { file_->remove(); }

 private:
  std::unique_ptr<HeldFile> file_;
  JournalRecords records_;
  std::optional<FatalError> failure_;
  // Kept apart from failure_, which stays empty when there was no memory to copy the error.
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<JournalWriter> writeAtOnce(std::unique_ptr<HeldFile> file) {
  return std::make_unique<AtOnceWriter>(std::move(file));
}

}  // namespace torvik
