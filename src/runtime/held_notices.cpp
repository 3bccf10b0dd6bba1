/*
 * Puts the program's name before the words ahead of wrapping, so it counts toward the line width.
 */
#include "runtime/held_notices.hpp"

#include "runtime/notice_lines.hpp"

namespace torvik {

void SaidNotices::write(std::string_view words) {
  errors_.write(noticeLines(std::string(programName_) + ": " + std::string(words)));
}

}  // namespace torvik
