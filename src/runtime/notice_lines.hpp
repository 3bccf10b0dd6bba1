#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvik {

// The columns a line said on standard error takes at most: an 80-column terminal shows it
// whole, and one that wraps on its last column leaves no empty line after it.
inline constexpr std::size_t kNoticeColumns = 79;

// `text` as lines of at most kNoticeColumns columns, each ended by a line feed, broken at
// single spaces between words, never within backquotes; the lines that go on with a line
// are indented by two spaces. A word longer than a line, such as a long path, stays whole on
// a line of its own.
std::string noticeLines(std::string_view text);

}  // namespace torvik
