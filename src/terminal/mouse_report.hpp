#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "runtime/mouse_event.hpp"

namespace torvik::terminal {

// What the bytes after a mouse report's "ESC [ <" come to. A report is "b;x;y" and M for a
// press or a motion, m for a release: b the button and its modifiers, x the column, y the row.
struct MouseReportScan {
  bool finished = false;  // false: more bytes may still complete the report
  // The bytes taken: up to and including the final byte, or up to the byte that cannot be
  // in a report (a control, a non-ASCII byte), which is then a key of its own.
  std::size_t length = 0;
  std::optional<MouseEvent> event;  // none for a malformed report, which is dropped
  bool overlong = false;            // too long for a report: the rest is to be skipped
};

MouseReportScan scanMouseReport(std::string_view bytes);

}  // namespace torvik::terminal
