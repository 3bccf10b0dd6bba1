#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every control sequence the programs send to a terminal, by what it does.
namespace torvik::terminal::control {

inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kDcs = "\x1bP";
inline constexpr std::string_view kStringEnd = "\x1b\\";

// The longest sequence read from a terminal that is taken as one, a key or an answer: real
// terminals send up to about 60 bytes; a longer one is noise, ended by this bound.
inline constexpr std::size_t kLongestSequence = 256;

inline constexpr std::string_view kResetPen = "\x1b[0m";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kClearScreen = "\x1b[2J";
inline constexpr std::string_view kEraseToLineEnd = "\x1b[K";
inline constexpr std::string_view kEraseBelow = "\x1b[J";
inline constexpr std::string_view kReverseIndex = "\x1bM";
inline constexpr std::string_view kAsciiSet = "\x1b(B";
inline constexpr std::string_view kLineDrawingSet = "\x1b(0";
inline constexpr std::string_view kWrapOff = "\x1b[?7l";
inline constexpr std::string_view kWrapOn = "\x1b[?7h";
inline constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";
inline constexpr std::string_view kAlternateScreenOff = "\x1b[?1049l";
inline constexpr std::string_view kCursorHidden = "\x1b[?25l";
inline constexpr std::string_view kCursorShown = "\x1b[?25h";

// The alternate screen, with the terminal's cursor hidden.
inline constexpr std::string_view kTakeOver = "\x1b[?1049h\x1b[?25l";
// Wrapping goes back on first: the picture may have been cut short just after its last cell
// was written with wrapping off. The screen is blanked in the terminal's own colours with the
// cursor at the top left before the switch back, so that a terminal without an alternate
// screen leaves no picture under the shell.
inline constexpr std::string_view kGiveBack =
    "\x1b[?7h\x1b[0m\x1b(B\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";

// Reports of presses, releases and motion with a button held, in the SGR form, which has no
// limit on the cell and tells which button was released; off again in the reverse order.
inline constexpr std::string_view kMouseOn = "\x1b[?1002h\x1b[?1006h";
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l";
// The take-over and the mouse reports in one set of modes.
inline constexpr std::string_view kTakeOverWithMouse = "\x1b[?1049;1002;1006h\x1b[?25l";

// Questions whose answers come back as input.
inline constexpr std::string_view kCursorPositionQuestion = "\x1b[6n";
inline constexpr std::string_view kPrimaryAttributesQuestion = "\x1b[c";
inline constexpr std::string_view kSecondaryAttributesQuestion = "\x1b[>c";
inline constexpr std::string_view kTerminfoQuestion = "\x1bP+q";  // XTGETTCAP, names in hex

// Final bytes of the CSI sequences that take counts.
inline constexpr char kCursorUp = 'A';
inline constexpr char kCursorDown = 'B';
inline constexpr char kCursorForward = 'C';
inline constexpr char kCursorBack = 'D';
inline constexpr char kNextLine = 'E';
inline constexpr char kPrecedingLine = 'F';
inline constexpr char kColumnAddress = 'G';
inline constexpr char kRowAddress = 'd';
inline constexpr char kEraseCharacters = 'X';
inline constexpr char kRepeat = 'b';
inline constexpr char kGraphicRendition = 'm';

// CSI `parameters` `final`.
inline std::string csi(std::string_view parameters, char final) {
  std::string text(kCsi);
  text += parameters;
  text += final;
  return text;
}

// A sequence with one count, left out where it is 1, the default.
inline std::string counted(int count, char final) {
  return csi(count == 1 ? std::string() : std::to_string(count), final);
}

// CUP; an empty row parameter is row 1, and a left-out column is column 1.
inline std::string cursorPosition(int row, int column) {
  std::string parameters;
  if (row != 1) parameters = std::to_string(row);
  if (column != 1) {
    parameters += ';';
    parameters += std::to_string(column);
  }
  return csi(parameters, 'H');
}

}  // namespace torvik::terminal::control
