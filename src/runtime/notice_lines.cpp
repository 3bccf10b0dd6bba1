#include "runtime/notice_lines.hpp"

#include <algorithm>

namespace torvik {

namespace {

constexpr std::string_view kGoesOn = "  ";

bool beginsCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xc0) != 0x80;
}

// The byte offset after the first `columns` characters of `text`, or its size.
std::size_t offsetAfter(std::string_view text, std::size_t columns) {
  std::size_t offset = 0;
  for (std::size_t seen = 0; offset < text.size(); ++offset) {
    if (beginsCharacter(text[offset]) && seen++ == columns) break;
  }
  return offset;
}

// A line breaks at a space alone, which the break takes: a run of spaces belongs to the
// text around it, and the lines joined again with a space give the text back. A command
// in backquotes stays whole, to be read and copied as one.
bool breaksAt(std::string_view text, std::size_t at) {
  const bool alone = at > 0 && at + 1 < text.size() && text[at] == ' ' && text[at - 1] != ' ' &&
                     text[at + 1] != ' ';
  return alone &&
         std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '`') % 2 == 0;
}

// Where the line that `room` columns hold ends in `text`: at the last break that leaves the
// line within them, else at the first break after them; npos when it holds all of `text` or
// has no break.
std::size_t breakIn(std::string_view text, std::size_t room) {
  const std::size_t fits = offsetAfter(text, room);
  if (fits == text.size()) return std::string_view::npos;
  for (std::size_t at = fits + 1; at-- > 0;) {
    if (breaksAt(text, at)) return at;
  }
  for (std::size_t at = fits; at < text.size(); ++at) {
    if (breaksAt(text, at)) return at;
  }
  return std::string_view::npos;
}

void appendWrapped(std::string_view line, std::string& out) {
  std::string_view indent;
  std::string_view rest = line;
  for (std::size_t end;
       (end = breakIn(rest, kNoticeColumns - indent.size())) != std::string_view::npos;) {
    out.append(indent).append(rest.substr(0, end)).append("\n");
    rest.remove_prefix(end + 1);
    indent = kGoesOn;
  }
  out.append(indent).append(rest).append("\n");
}

}  // namespace

std::string noticeLines(std::string_view text) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    appendWrapped(text.substr(start, end - start), out);
    if (end == std::string_view::npos || end + 1 == text.size()) break;
    start = end + 1;
  }
  return out;
}

}  // namespace torvik
