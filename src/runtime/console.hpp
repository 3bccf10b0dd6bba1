#pragma once

#include <array>
#include <string_view>

#include "runtime/byte_stream.hpp"
#include "runtime/console_device.hpp"
#include "runtime/screen_grid.hpp"
#include "runtime/text.hpp"

namespace torvik {

enum class LineEnd { stay, newLine };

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
  void setColor(int foreground);
  void locate(int row, int column);
  void printText(std::string_view text, LineEnd end);
  Text pollKey();
  void restoreConsole() noexcept;

  // Writes out what redirected output still holds; FatalError 57 when that fails.
  void finishOutput();

  // The fatal report's plain output: no room check; CR and LF act as controls.
  void writeReport(std::string_view bytes);
  void waitForAnyKey();
  // Gives the console back, then writes `line` and a line feed to standard error.
  void writeErrorLine(std::string_view line) noexcept;

  bool outputIsConsole() const noexcept { return ports_.redirectedOutput == nullptr; }
  bool inputIsConsole() const noexcept { return ports_.redirectedInput == nullptr; }
  bool isInteractive() const noexcept { return outputIsConsole() && inputIsConsole(); }

  const ScreenGrid& grid() const noexcept { return grid_; }
  int outputRow() const noexcept { return row_; }
  int outputColumn() const noexcept { return column_; }
  int foreground() const noexcept { return foreground_; }
  bool blink() const noexcept { return blink_; }

 private:
  bool pictureSettled();
  int currentColumn() const noexcept;
  void newLine();
  void writeCharacter(char code);
  void writeRedirected(std::string_view text);
  void storeCell(int row, int column, char code);
  void lineFeed();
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
  int foreground_ = 7;
  bool blink_ = false;
  bool width40_ = false;
  bool restored_ = false;
  std::array<char, 4096> input_{};
  std::size_t inputLength_ = 0;
  std::size_t inputPosition_ = 0;
  bool inputEnded_ = false;
};

}  // namespace torvik
