#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "levelfile/level_tables.hpp"

namespace torvik {

// The journal that an editor keeps while it edits a level: a header that names the editor,
// then two slots that take the records in turn, so that a record torn by a crash leaves the
// one before it whole. A record holds the level's values by their bits, so that it rebuilds
// the level exactly, and a checksum over all of it, so that a torn one is known and ignored.
inline constexpr std::size_t kJournalHeaderSize = 512;
inline constexpr std::size_t kJournalSlotSize = 4608;
inline constexpr std::size_t kJournalSize = kJournalHeaderSize + 2 * kJournalSlotSize;

// The editor that keeps the journal: its process and when it started, in seconds since 1970.
struct JournalHolder {
  long processId = 0;
  std::int64_t since = 0;
};

struct JournalRecord {
  std::uint64_t sequence = 0;  // 1 for the first record of a journal
  std::int64_t time = 0;       // when it was written, in seconds since 1970
  LevelValues level{};
};

// A journal without records, kJournalSize bytes: its header, then the empty slots, so that
// the file has all its room from the start and a record never needs more.
std::string journalHeader(const JournalHolder& holder);
// The holder that a journal's first bytes name; none when they are not a journal's header.
std::optional<JournalHolder> readJournalHeader(std::string_view bytes);

// Puts the record's bytes into `out`, replacing what it held; with the capacity of an earlier
// record it allocates nothing.
void putJournalRecord(const JournalRecord& record, std::string& out);
// Where in the file the record of `sequence` goes.
std::size_t journalRecordOffset(std::uint64_t sequence);
// The whole record of the highest sequence in `file`; none when no record is whole.
std::optional<JournalRecord> lastWholeRecord(std::string_view file);
// Whether anything was ever written into the slots of `file`: a journal without a whole
// record that has lost its records, rather than one whose editor wrote none.
bool recordsWereWritten(std::string_view file);

// The hidden name of the journal beside the level file `baseName`: ".NAME.torvik-journal", or
// ".torvik-journal.HASH" when that would be longer than a name may be.
std::string journalNameFor(std::string_view baseName);
// The name of the journal in the state directory of the level file at `levelPath`, and of
// the mark that a level file known by `identity` is being edited.
std::string stateJournalNameFor(std::string_view levelPath);
std::string editingMarkNameFor(std::string_view identity);
// How the names of those marks begin.
inline constexpr std::string_view kEditingMarkPrefix = "editing.";

// "2026-12-21 08:30:00 UTC"
std::string utcTimeText(std::int64_t seconds);

}  // namespace torvik
