#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "levelfile/held_files.hpp"
#include "levelfile/journal_format.hpp"
#include "levelfile/level_tables.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik {

// The records of one journal in turn, each in the slot that the record before it left alone,
// so that the one before stays whole until the next is synced.
class JournalRecords {
 public:
  // The room of a record is taken here, so that no record needs more.
  JournalRecords() { record_.reserve(kJournalSlotSize); }
  // Writes and syncs the record of `level`; false, with the failure in `failure`, when the
  // file refused it. No memory for the failure's words leaves `failure` empty.
  bool write(HeldFile& file, const LevelValues& level, std::int64_t time,
             std::optional<FatalError>& failure) noexcept;

 private:
  std::uint64_t sequence_ = 0;
  std::string record_;  // the bytes of the last record, kept for their room
};

// Writes the records of a journal that this run holds. Once a record failed none is written.
class JournalWriter {
 public:
  virtual ~JournalWriter() = default;
  // Hands over the level on screen at `time`, in seconds since 1970, for a record that is
  // written and synced as soon as the disk allows. A writer with a thread of its own returns
  // at once, and drops for this level one handed over before whose record it has not begun.
  virtual void hand(const LevelValues& level, std::int64_t time) noexcept = 0;
  // Whether a record failed; asks the system nothing.
  virtual bool failed() const noexcept = 0;
  // Waits until the record of the last level handed over is synced or a record failed;
  // returns that failure. Nothing is written after it.
  virtual const std::optional<FatalError>& finish() noexcept = 0;
  // Removes the journal's name; after finish().
  virtual void remove() noexcept = 0;
};

// The writer that writes each record at its hand-over, on the caller's thread.
std::unique_ptr<JournalWriter> writeAtOnce(std::unique_ptr<HeldFile> file);

}  // namespace torvik
