#include "runtime/byte_reader.hpp"

#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/number_parse.hpp"
#include "runtime/text.hpp"

namespace torvik {
namespace {

constexpr char kEndOfData = 0x1A;

bool isLineEnd(char byte) noexcept {
  return byte == '\r' || byte == '\n';
}

// A line ends in CR, LF, CR LF or LF CR; the second half of a pair belongs to the same end.
void finishLineEnd(ByteReader& reader, char first) {
  const char partner = first == '\r' ? '\n' : '\r';
  const std::optional<char> byte = reader.next();
  if (byte && *byte != partner) reader.putBack();
}

// Behind the blank that ends a field: more blanks, then at most one comma or line end.
void finishAfterBlank(ByteReader& reader) {
  std::optional<char> byte = reader.next();
  while (byte == ' ') byte = reader.next();
  if (!byte || *byte == ',') return;
  if (isLineEnd(*byte)) {
    finishLineEnd(reader, *byte);
  } else {
    reader.putBack();
  }
}

// The field that begins with `byte`, read together with the delimiter behind it. Only what
// parseNumber looks at is kept: leading TABs, which it skips, and bytes past its limit are not.
Text readField(ByteReader& reader, std::optional<char> byte) {
  Text field;
  for (; byte; byte = reader.next()) {
    if (isLineEnd(*byte)) {
      finishLineEnd(reader, *byte);
      break;
    }
    if (*byte == ',') break;
    if (*byte == ' ') {
      finishAfterBlank(reader);
      break;
    }
    if (*byte == '\0' || (field.empty() && *byte == '\t')) continue;
    if (field.size() < kExaminedNumberLength) field.push_back(*byte);
  }
  return field;
}

}  // namespace

std::optional<char> ByteReader::next() {
  if (ended_) return std::nullopt;
  if (position_ == length_) {
    position_ = 0;
    length_ = source_.read(block_);
    if (length_ == 0) ended_ = true;
  }
  if (ended_ || block_[position_] == kEndOfData) {
    ended_ = true;
    return std::nullopt;
  }
  return block_[position_++];
}

void ByteReader::putBack() noexcept {
  if (!ended_ && position_ > 0) --position_;
}

float readNumber(ByteReader& reader) {
  std::optional<char> byte = reader.next();
  while (byte == ' ') byte = reader.next();
  if (!byte) fail(error::inputPastEndOfFile, place::readNumber);
  return parseNumber(readField(reader, byte));
}

}  // namespace torvik
