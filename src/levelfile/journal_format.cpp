/*
 * Turns journal headers and level records into bytes and back, and derives the names of journals
 * and marks. A record is laid out by putJournalRecord and goes to the place that
 * journalRecordOffset gives for its sequence; lastWholeRecord looks at both places through
 * recordAt, which gives back only a record whose magic, length and checksum agree. Numbers are
 * little-endian on every machine. Nothing here opens a file: callers pass the bytes in and take
 * them out.
 */
#include "levelfile/journal_format.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "runtime/path_names.hpp"

namespace torvik {

namespace {

constexpr std::string_view kHeaderMagic = "torvik journal 1\n";
// A record's magic tells its checksum: the word sum of this editor's records, or FNV-1a over
// each byte in the records of editors before it, whose journals are still read.
constexpr std::string_view kRecordMagic = "TVJW";
constexpr std::string_view kByteSummedMagic = "TVJR";
constexpr std::size_t kRecordStart = 32;  // magic, sequence, time, length, checksum
constexpr std::size_t kChecksumAt = 24;
constexpr std::size_t kPayloadSize = kLevelValueCount * 4;
constexpr std::size_t kRecordSize = kRecordStart + kPayloadSize;
constexpr std::size_t kLongestName = 255;
// A record is 32 + 4224 = 4256 bytes; one longer than its slot of 4608 would run into the slot or
// the file end after it.
static_assert(kRecordSize <= kJournalSlotSize);
// wordSumOf takes whole 8-byte words and passes over a shorter tail, so both stretches it sums, 24
// and 4224 bytes, must be multiples of 8 or their last bytes would go unchecked.
static_assert(kChecksumAt % 8 == 0 && kPayloadSize % 8 == 0);

template <typename Number>
void storeLittle(char* at, Number value) {
  // Lowest byte first: the payload size 4224, 0x1080, is stored as 80 10 00 00.
  for (std::size_t byte = 0; byte < sizeof(Number); ++byte) {
    at[byte] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * byte)) & 0xFF);
  }
}

std::uint64_t numberAt(std::string_view bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  // From the highest byte down, so that the first byte ends lowest; the cast to unsigned char
  // keeps a byte of 0x80 or more from spreading its sign over the value.
  for (int byte = count - 1; byte >= 0; --byte) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(byte)]);
  }
  return value;
}

std::uint64_t wordAt(const char* at) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t word = 0;
    // Copied rather than read through a cast pointer, since `at` need not be aligned for a 64-bit
    // word.
    std::memcpy(&word, at, sizeof word);
    return word;
  } else {
    return numberAt(std::string_view(at, 8), 0, 8);
  }
}

// FNV-1a, 64 bits: a torn record differs from its checksum in all but one case of 2^64.
constexpr std::uint64_t kChecksumStart = 0xCBF29CE484222325ULL;

std::uint64_t checksumOf(std::string_view bytes, std::uint64_t hash = kChecksumStart) {
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

// The record's little-endian 64-bit words, each mixed in by a multiply and a shift: every
// step is a bijection, so a record that differs from its own in one word never passes, and
// one torn between two records passes in about one case of 2^64; about one instruction a byte.
std::uint64_t wordSumOf(std::string_view bytes, std::uint64_t sum = 0x6A09E667F3BCC908ULL) {
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    sum = (sum ^ wordAt(bytes.data() + at)) * 0x9E3779B97F4A7C15ULL;
    // A multiply carries changes only towards the high bits; the shift brings them back down into
    // the low half before the next word.
    sum ^= sum >> 32;
  }
  return sum;
}

// What a record's checksum holds: its first 24 bytes, then its values.
std::uint64_t recordChecksum(std::string_view record) {
  const std::string_view values = record.substr(kRecordStart, kPayloadSize);
  if (record.starts_with(kByteSummedMagic)) {
    // The older sum leaves out the magic and starts at the sequence, byte 4. In both kinds the sum
    // of the first stretch is the start value of the second, and the checksum's own field, bytes
    // 24 to 31, is in neither.
    return checksumOf(values, checksumOf(record.substr(4, kChecksumAt - 4)));
  }
  return wordSumOf(values, wordSumOf(record.substr(0, kChecksumAt)));
}

// Without the C library's formatted printing: a run that keeps no journal still names one to
// look for, and that code would be loaded for nothing else.
std::string hexOf(std::uint64_t value) {
  std::string text(16, '0');
  std::array<char, 16> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
  const auto length = static_cast<std::size_t>(end - digits.data());
  // The digits replace the last of the zeros: 0x1A2B gives "0000000000001a2b". Sixteen digits hold
  // any 64-bit value, so to_chars always has room.
  text.replace(text.size() - length, length, digits.data(), length);
  return text;
}

std::optional<JournalRecord> recordAt(std::string_view file, std::size_t offset) {
  // A file cut short may end inside a slot; past this check each fixed offset below lies within
  // the record.
  if (file.size() < offset + kRecordSize) return std::nullopt;
  const std::string_view record = file.substr(offset, kRecordSize);
  if (!record.starts_with(kRecordMagic) && !record.starts_with(kByteSummedMagic)) {
    return std::nullopt;
  }
  if (numberAt(record, 20, 4) != kPayloadSize ||
      recordChecksum(record) != numberAt(record, kChecksumAt, 8)) {
    return std::nullopt;
  }
  JournalRecord found;
  found.sequence = numberAt(record, 4, 8);
  found.time = static_cast<std::int64_t>(numberAt(record, 12, 8));
  for (std::size_t index = 0; index < kLevelValueCount; ++index) {
    const auto bits = static_cast<std::uint32_t>(numberAt(record, kRecordStart + 4 * index, 4));
    // The bits are taken over as they are, so that a negative zero or a NaN comes back unchanged.
    found.level[index] = std::bit_cast<float>(bits);
  }
  return found;
}

}  // namespace

std::string journalHeader(const JournalHolder& holder) {
  std::string header(kHeaderMagic);
  header += "process " + std::to_string(holder.processId) + "\n";
  header += "since " + std::to_string(holder.since) + "\n";
  // The zeros fill the rest of the header and both slots, 9728 bytes in all. An empty slot thus
  // fails the test for a magic, and recordsWereWritten can take any other byte as a trace of a
  // record.
  header.resize(kJournalSize, '\0');
  return header;
}

std::optional<JournalHolder> readJournalHeader(std::string_view bytes) {
  if (bytes.size() < kJournalHeaderSize || !bytes.starts_with(kHeaderMagic)) return std::nullopt;
  JournalHolder holder;
  long long since = 0;
  // A copy, because sscanf needs a terminating NUL, which a string_view does not promise.
  const std::string lines(bytes.substr(kHeaderMagic.size(), kJournalHeaderSize));
  if (std::sscanf(lines.c_str(), "process %ld\nsince %lld\n", &holder.processId, &since) != 2) {
    return std::nullopt;
  }
  holder.since = since;
  return holder;
}

void putJournalRecord(const JournalRecord& record, std::string& out) {
  // Bytes left from an earlier record need no clearing: the fields and values below cover the
  // record from its first byte to its last.
  out.resize(kRecordSize);
  char* const bytes = out.data();
  std::memcpy(bytes, kRecordMagic.data(), kRecordMagic.size());
  storeLittle(bytes + 4, record.sequence);
  storeLittle(bytes + 12, record.time);
  storeLittle(bytes + 20, static_cast<std::uint32_t>(kPayloadSize));
  if constexpr (std::endian::native == std::endian::little) {
    static_assert(sizeof record.level == kPayloadSize);
    std::memcpy(bytes + kRecordStart, record.level.data(), kPayloadSize);
  } else {
    for (std::size_t index = 0; index < kLevelValueCount; ++index) {
      storeLittle(bytes + kRecordStart + 4 * index,
                  std::bit_cast<std::uint32_t>(record.level[index]));
    }
  }
  // Last, because the sum covers the fields and values stored above, and recordChecksum chooses
  // the kind of sum by the magic.
  storeLittle(bytes + kChecksumAt, recordChecksum(out));
}

std::size_t journalRecordOffset(std::uint64_t sequence) {
  // Odd sequences go to 5120 and even ones to 512, so record 1 lands in the second slot, record 2
  // in the first, and record 3 replaces record 1.
  return kJournalHeaderSize + (sequence % 2) * kJournalSlotSize;
}

std::optional<JournalRecord> lastWholeRecord(std::string_view file) {
  std::optional<JournalRecord> last;
  for (const std::uint64_t slot : {0U, 1U}) {
    const std::optional<JournalRecord> record = recordAt(file, journalRecordOffset(slot));
    // A record counts only in the slot that its sequence belongs to. With 6 and 7 both whole the
    // result is 7; with 7 torn it is 6.
    if (record && journalRecordOffset(record->sequence) == journalRecordOffset(slot) &&
        (!last || record->sequence > last->sequence)) {
      last = record;
    }
  }
  return last;
}

bool recordsWereWritten(std::string_view file) {
  return file.size() > kJournalHeaderSize &&
         file.find_first_not_of('\0', kJournalHeaderSize) != std::string_view::npos;
}

std::string journalNameFor(std::string_view baseName) {
  constexpr std::string_view kEnd = ".torvik-journal";
  // The dot and the ending take 16 bytes, so a base name of up to 239 bytes is kept as it is.
  if (baseName.size() + 1 + kEnd.size() <= kLongestName) {
    std::string name(1, '.');
    name.append(baseName).append(kEnd);
    return name;
  }
  return ".torvik-journal." + hexOf(checksumOf(baseName));
}

std::string stateJournalNameFor(std::string_view levelPath) {
  // The first 64 bytes are for people to read; the hash of the whole path keeps apart two files of
  // the same name in different directories. The name has at most 89 bytes.
  std::string base(baseNameOf(levelPath).substr(0, 64));
  return base + "." + hexOf(checksumOf(levelPath)) + ".journal";
}

std::string editingMarkNameFor(std::string_view identity) {
  return std::string(kEditingMarkPrefix) + std::string(identity);
}

std::string utcTimeText(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds moment{std::chrono::seconds(seconds)};
  // floor goes to the earlier day even before 1970, so the clock is never negative: -1 gives
  // 1969-12-31 23:59:59.
  const auto day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss clock{moment - day};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld UTC",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()));
  return text;
}

}  // namespace torvik
