#pragma once

#include <cstdint>
#include <optional>

#include "runtime/text.hpp"

namespace torvik {

enum class MouseButton : std::uint8_t { left, middle, right, none, wheel, other };
enum class MouseAction : std::uint8_t { press, motion, release };

// One mouse report, at a cell of the console counted from 1 like `locate`; the picture
// stands at the terminal's top-left corner, so the terminal's cells are the console's.
struct MouseEvent {
  MouseButton button = MouseButton::none;
  MouseAction action = MouseAction::press;
  int row = 0;
  int column = 0;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// What one poll of the keyboard gave: a key text (empty for none), or a mouse report and an
// empty key text.
struct ConsoleInput {
  Text key;
  std::optional<MouseEvent> mouse;
  friend bool operator==(const ConsoleInput&, const ConsoleInput&) = default;
};

}  // namespace torvik
