#include "terminal/mouse_report.hpp"

#include <array>

namespace torvik::terminal {

namespace {

// "65535;65535;65535" and a little: no terminal reports more.
constexpr std::size_t kLongestReport = 24;
constexpr int kLargestNumber = 65535;

constexpr int kButtonBits = 3;
constexpr int kMotionBit = 32;
constexpr int kWheelBit = 64;
constexpr int kExtraButtonBit = 128;

// The three numbers of "b;x;y", each of plain digits; nullopt for anything else.
std::optional<std::array<int, 3>> reportNumbers(std::string_view parameters) {
  std::array<int, 3> numbers{};
  std::size_t index = 0;
  bool digitSeen = false;
  for (const char c : parameters) {
    if (c == ';') {
      if (!digitSeen || ++index >= numbers.size()) return std::nullopt;
      digitSeen = false;
    } else if (c >= '0' && c <= '9') {
      numbers[index] = numbers[index] * 10 + (c - '0');
      if (numbers[index] > kLargestNumber) return std::nullopt;
      digitSeen = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digitSeen || index != numbers.size() - 1) return std::nullopt;
  return numbers;
}

MouseButton buttonOf(int code) {
  if ((code & kExtraButtonBit) != 0) return MouseButton::other;
  if ((code & kWheelBit) != 0) return MouseButton::wheel;
  switch (code & kButtonBits) {
    case 0:
      return MouseButton::left;
    case 1:
      return MouseButton::middle;
    case 2:
      return MouseButton::right;
    default:
      return MouseButton::none;
  }
}

std::optional<MouseEvent> eventOf(std::string_view parameters, char final) {
  if (final != 'M' && final != 'm') return std::nullopt;
  const auto numbers = reportNumbers(parameters);
  if (!numbers) return std::nullopt;
  const auto [code, column, row] = *numbers;
  if (column < 1 || row < 1) return std::nullopt;
  MouseAction action = MouseAction::press;
  if (final == 'm') {
    action = MouseAction::release;
  } else if ((code & kMotionBit) != 0) {
    action = MouseAction::motion;
  }
  return MouseEvent{buttonOf(code), action, row, column};
}

}  // namespace

// Bytes 20..3F hex are parameters and intermediates, 40..7E end a sequence, as in any
// control sequence, so a report that is not one ends where any sequence would.
MouseReportScan scanMouseReport(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c >= 0x40 && c <= 0x7e) return {true, i + 1, eventOf(bytes.substr(0, i), c)};
    if (c < 0x20 || c > 0x7e) return {true, i, std::nullopt};
    if (i >= kLongestReport) return {true, i, std::nullopt, true};
  }
  return {};
}

}  // namespace torvik::terminal
