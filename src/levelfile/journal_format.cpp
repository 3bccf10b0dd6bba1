#include "levelfile/journal_format.hpp"

#include <bit>
#include <chrono>
#include <cstdio>

#include "runtime/path_names.hpp"

namespace torvik {

namespace {

constexpr std::string_view kHeaderMagic = "torvik journal 1\n";
constexpr std::string_view kRecordMagic = "TVJR";
constexpr std::size_t kRecordStart = 32;  // magic, sequence, time, length, checksum
constexpr std::size_t kPayloadSize = kLevelValueCount * 4;
constexpr std::size_t kLongestName = 255;
static_assert(kRecordStart + kPayloadSize <= kJournalSlotSize);

void putNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int byte = 0; byte < bytes; ++byte) out += static_cast<char>((value >> (8 * byte)) & 0xFF);
}

std::uint64_t numberAt(std::string_view bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int byte = count - 1; byte >= 0; --byte) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(byte)]);
  }
  return value;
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

std::string hexOf(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::optional<JournalRecord> recordAt(std::string_view file, std::size_t offset) {
  if (file.size() < offset + kRecordStart) return std::nullopt;
  const std::string_view start = file.substr(offset);
  if (!start.starts_with(kRecordMagic) || numberAt(start, 20, 4) != kPayloadSize) {
    return std::nullopt;
  }
  if (start.size() < kRecordStart + kPayloadSize) return std::nullopt;
  const std::uint64_t hash =
      checksumOf(start.substr(kRecordStart, kPayloadSize), checksumOf(start.substr(4, 20)));
  if (hash != numberAt(start, 24, 8)) return std::nullopt;
  JournalRecord record;
  record.sequence = numberAt(start, 4, 8);
  record.time = static_cast<std::int64_t>(numberAt(start, 12, 8));
  for (std::size_t index = 0; index < kLevelValueCount; ++index) {
    const auto bits = static_cast<std::uint32_t>(numberAt(start, kRecordStart + 4 * index, 4));
    record.level[index] = std::bit_cast<float>(bits);
  }
  return record;
}

}  // namespace

std::string journalHeader(const JournalHolder& holder) {
  std::string header(kHeaderMagic);
  header += "process " + std::to_string(holder.processId) + "\n";
  header += "since " + std::to_string(holder.since) + "\n";
  header.resize(kJournalSize, '\0');
  return header;
}

std::optional<JournalHolder> readJournalHeader(std::string_view bytes) {
  if (bytes.size() < kJournalHeaderSize || !bytes.starts_with(kHeaderMagic)) return std::nullopt;
  JournalHolder holder;
  long long since = 0;
  const std::string lines(bytes.substr(kHeaderMagic.size(), kJournalHeaderSize));
  if (std::sscanf(lines.c_str(), "process %ld\nsince %lld\n", &holder.processId, &since) != 2) {
    return std::nullopt;
  }
  holder.since = since;
  return holder;
}

void putJournalRecord(const JournalRecord& record, std::string& out) {
  out.clear();
  out.append(kRecordMagic);
  putNumber(out, record.sequence, 8);
  putNumber(out, static_cast<std::uint64_t>(record.time), 8);
  putNumber(out, kPayloadSize, 4);
  putNumber(out, 0, 8);  // the checksum, once the rest is there
  for (const float value : record.level) putNumber(out, std::bit_cast<std::uint32_t>(value), 4);
  std::uint64_t hash = checksumOf(std::string_view(out).substr(4, 20));
  hash = checksumOf(std::string_view(out).substr(kRecordStart), hash);
  for (int byte = 0; byte < 8; ++byte) {
    out[24 + static_cast<std::size_t>(byte)] = static_cast<char>((hash >> (8 * byte)) & 0xFF);
  }
}

std::size_t journalRecordOffset(std::uint64_t sequence) {
  return kJournalHeaderSize + (sequence % 2) * kJournalSlotSize;
}

std::optional<JournalRecord> lastWholeRecord(std::string_view file) {
  std::optional<JournalRecord> last;
  for (const std::uint64_t slot : {0U, 1U}) {
    const std::optional<JournalRecord> record = recordAt(file, journalRecordOffset(slot));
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
  if (baseName.size() + 1 + kEnd.size() <= kLongestName) {
    std::string name(1, '.');
    name.append(baseName).append(kEnd);
    return name;
  }
  return ".torvik-journal." + hexOf(checksumOf(baseName));
}

std::string stateJournalNameFor(std::string_view levelPath) {
  std::string base(baseNameOf(levelPath).substr(0, 64));
  return base + "." + hexOf(checksumOf(levelPath)) + ".journal";
}

std::string editingMarkNameFor(std::string_view identity) {
  return std::string(kEditingMarkPrefix) + std::string(identity);
}

std::string utcTimeText(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds moment{std::chrono::seconds(seconds)};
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
