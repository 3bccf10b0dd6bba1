#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/byte_stream.hpp"
#include "runtime/console_device.hpp"
#include "runtime/screen_grid.hpp"
#include "runtime/text.hpp"

namespace torvik {

enum class LineEnd { stay, newLine };

// Codes the console acts on instead of showing: bell, tab, line feed, home, form feed,
// carriage return and the four cursor moves.
inline bool isConsoleControl(char code) noexcept {
  const auto value = static_cast<unsigned char>(code);
  return value == 7 || (value >= 9 && value <= 13) || (value >= 28 && value <= 31);
}

// What the console is wired to. A null stream means that stream is the console itself.
struct ConsolePorts {
  ConsoleDevice& device;
  ByteSink* redirectedOutput = nullptr;   // standard output, when it is not the console
  ByteSource* redirectedInput = nullptr;  // standard input, when it is not the console
  ByteSink* errorOutput = nullptr;  // standard error, for lines written once the console is back
};

// The text console of 40x25 cells with its output position, colours and writing rules.
class Console {
 public:
  static constexpr int kLastScrollRow = 24;
  static constexpr int kPastLastColumn = kScreenColumns + 1;

  explicit Console(ConsolePorts ports) noexcept;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void setWidth40();
  void clearScreen();

  void setColor(int foreground) {
    if (foreground < 0 || foreground > 31) failIllegalColour();
    foreground_ = foreground & 15;
    blink_ = foreground >= 16;
  }

  void locate(int row, int column) {
    if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
      failIllegalPosition();
    }
    row_ = row;
    column_ = column;
  }

  // A text that fits on the console's row goes straight into its cells: no glyph can reach
  // past column 40, so none needs the wrap of the writing rules.
  void printText(std::string_view text, LineEnd end) {
    if (!outputIsConsole()) {
      printRedirected(text, end);
      return;
    }
    if (text.size() > static_cast<std::size_t>(kPastLastColumn - column_)) {
      printTextWithRoomCheck(text, end);
      return;
    }
    storeRun(text);
    if (end == LineEnd::newLine) newConsoleLine();
  }

  // The pass since the last poll drew what every pass after it draws until a key comes, so
  // the picture counts as settled at the next poll: a pass sooner than by comparing pictures.
  void picturePassRepeats() noexcept { passRepeats_ = true; }

  // The next key; at the end of redirected input the empty text, with inputEnded() true.
  Text pollKey();
  // As pollKey, or a mouse report; redirected input has no mouse.
  ConsoleInput pollInput();
  // Whether a poll found redirected input at its end: the run ends there, an ordinary end in
  // which nothing is saved. A flag, not an exception: a throw at the end of every redirected
  // run loaded the unwinder's code and tables, some 200 KiB of its peak memory.
  bool inputEnded() const noexcept { return inputRanOut_; }
  void restoreConsole() noexcept;

  // Hands the text written since the last poll to redirected output, which may still hold it
  // in a buffer of its own; FatalError 57 when that fails. Every poll does it first.
  void handOverOutput();
  // Writes out what redirected output still holds; FatalError 57 when that fails.
  void finishOutput();

  // The fatal report's plain output: no room check; CR and LF act as controls.
  void writeReport(std::string_view bytes);
  void waitForAnyKey();
  // Gives the console back, then writes `line` to standard error, as lines that fit an
  // 80-column terminal.
  void writeErrorLine(std::string_view line) noexcept;
  void doWhenIdle(IdleWork* work) noexcept { ports_.device.doWhenIdle(work); }

  bool outputIsConsole() const noexcept { return ports_.redirectedOutput == nullptr; }
  bool inputIsConsole() const noexcept { return ports_.redirectedInput == nullptr; }
  bool isInteractive() const noexcept { return outputIsConsole() && inputIsConsole(); }

  const ScreenGrid& grid() const noexcept { return grid_; }
  int outputRow() const noexcept { return row_; }
  int outputColumn() const noexcept { return column_; }
  int foreground() const noexcept { return foreground_; }
  bool blink() const noexcept { return blink_; }

 private:
  [[noreturn]] static void failIllegalColour();
  [[noreturn]] static void failIllegalPosition();
  void printTextWithRoomCheck(std::string_view text, LineEnd end);
  // A text that fits in the room left on the output's row needs neither the room check's new
  // line nor a wrap.
  void printRedirected(std::string_view text, LineEnd end) {
    if (text.size() > static_cast<std::size_t>(kPastLastColumn - redirectedColumn_)) {
      printTextWithRoomCheck(text, end);
      return;
    }
    if (end == LineEnd::newLine) {
      appendLine(text);
      return;
    }
    appendOutput(text);
    for (const char code : text) redirectedColumn_ += isConsoleControl(code) ? 0 : 1;
  }
  // The text and CR LF: the column after them is 1, whatever the text holds.
  void appendLine(std::string_view text) {
    if (text.size() + 2 > pendingOutput_.size() - pendingLength_) {
      appendOutputBeyondRoom(text);
      redirectedNewLine();
      return;
    }
    // Counted in a local: a store of a char could change any member, a local it cannot.
    std::size_t length = pendingLength_;
    for (const char byte : text) pendingOutput_[length++] = byte;
    pendingOutput_[length++] = '\r';
    pendingOutput_[length++] = '\n';
    pendingLength_ = length;
    redirectedColumn_ = 1;
  }
  void redirectedNewLine() {
    appendOutput("\r\n");
    redirectedColumn_ = 1;
  }
  void appendOutput(std::string_view bytes) {
    if (bytes.size() > pendingOutput_.size() - pendingLength_) {
      appendOutputBeyondRoom(bytes);
      return;
    }
    for (const char byte : bytes) pendingOutput_[pendingLength_++] = byte;
  }
  void appendOutputBeyondRoom(std::string_view bytes);
  // The editor never sets a background, so every cell is written on black.
  static constexpr std::uint8_t kBackground = 0;
  Cell penCell(char code) const noexcept {
    return {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(foreground_), kBackground,
            blink_};
  }
  bool pictureSettled();
  int currentColumn() const noexcept;
  void newLine();
  void writeCharacter(char code);
  void writeRedirected(std::string_view text);
  void storeCell(int row, int column, char code) { grid_.at(row, column) = penCell(code); }
  // The glyphs of a text that fits on the output's row. The pen and the column are locals: a
  // store into a cell's bytes could change any member, a local it cannot.
  void storeRun(std::string_view text) {
    Cell cell = penCell(' ');
    int column = column_;
    Cell* const row = &grid_.at(row_, 1);
    for (const char code : text) {
      if (isConsoleControl(code)) continue;
      cell.code = static_cast<std::uint8_t>(code);
      row[column++ - 1] = cell;
    }
    column_ = column;
  }
  void newConsoleLine() {
    column_ = 1;
    lineFeed();
  }
  void lineFeed() {
    if (row_ < kLastScrollRow) {
      ++row_;
    } else {
      scrollAtLastRow();
    }
  }
  void scrollAtLastRow();
  void scrollUp();
  void fill(int row, char code);
  Text nextRedirectedKey();
  bool redirectedInputWaiting();

  ConsolePorts ports_;
  const bool showsPicture_;
  ScreenGrid grid_{};
  ScreenGrid gridAtLastPoll_{};
  int row_ = 1;
  int column_ = 1;
  int redirectedColumn_ = 1;
  // Redirected text of the pass so far, handed over whole: a pass writes hundreds of short
  // texts, and a call of the sink for each was most of a redirected run's time.
  std::array<char, 4096> pendingOutput_{};
  std::size_t pendingLength_ = 0;
  int foreground_ = 7;
  bool blink_ = false;
  bool width40_ = false;
  bool restored_ = false;
  bool passRepeats_ = false;
  std::array<char, 4096> input_{};
  std::size_t inputLength_ = 0;
  std::size_t inputPosition_ = 0;
  bool inputEnded_ = false;
  bool inputRanOut_ = false;  // a poll found no key left
};

}  // namespace torvik
