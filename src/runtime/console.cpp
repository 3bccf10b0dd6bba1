#include "runtime/console.hpp"

#include <utility>

#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/key_texts.hpp"
#include "runtime/notice_lines.hpp"

namespace torvik {

namespace {

constexpr int kLongestText = 256;

}  // namespace

Console::Console(ConsolePorts ports) noexcept
    : ports_(ports), showsPicture_(ports.device.showsPicture()) {}

void Console::setWidth40() {
  if (width40_) return;
  ports_.device.takeOver();
  clearScreen();
  width40_ = true;
}

void Console::clearScreen() {
  grid_.fill(penCell(' '));
  row_ = 1;
  column_ = 1;
}

void Console::failIllegalColour() {
  fail(error::illegalFunctionCall, place::setColor);
}

void Console::failIllegalPosition() {
  fail(error::illegalFunctionCall, place::locate);
}

void Console::printTextWithRoomCheck(std::string_view text, LineEnd end) {
  const int column = currentColumn();
  const int room = column == kPastLastColumn ? 0 : kScreenColumns - column + 1;
  const auto length = static_cast<int>(text.size());
  const bool fits = text.empty() || (length < kLongestText && length <= room);
  if (!fits && column != 1) newLine();
  if (outputIsConsole()) {
    for (char code : text) writeCharacter(code);
  } else {
    writeRedirected(text);
  }
  if (end == LineEnd::newLine) newLine();
}

// A mouse report is a poll that found no key.
Text Console::pollKey() {
  return pollInput().key;
}

ConsoleInput Console::pollInput() {
  handOverOutput();
  const bool settled = showsPicture_ && pictureSettled();
  if (!inputIsConsole()) {
    if (outputIsConsole() && settled) ports_.device.present(grid_);
    return {nextRedirectedKey(), std::nullopt};
  }
  return ports_.device.pollInput(grid_, settled);
}

// The picture counts as settled when it equals the one of the previous poll: a pass writes
// the cursor mark and then the start marker over it, so cells change even when nothing moved.
bool Console::pictureSettled() {
  const bool repeats = std::exchange(passRepeats_, false);
  if (grid_ == gridAtLastPoll_) return true;
  gridAtLastPoll_ = grid_;
  return repeats;
}

// The terminal comes back first: flushing redirected output can end the process (a reader
// that has gone).
void Console::restoreConsole() noexcept {
  if (restored_) return;
  restored_ = true;
  ports_.device.giveBack();
  if (ports_.redirectedOutput != nullptr) {
    try {
      handOverOutput();
      ports_.redirectedOutput->flush();
    } catch (const FatalError&) {
      // Only a fatal report can be left to write here, and its words go to standard error.
    }
  }
}

void Console::handOverOutput() {
  if (pendingLength_ == 0) return;
  // Emptied first: after a failure the sink drops what it holds, and so does the console.
  const std::string_view bytes(pendingOutput_.data(), std::exchange(pendingLength_, 0));
  ports_.redirectedOutput->write(bytes);
}

void Console::appendOutputBeyondRoom(std::string_view bytes) {
  handOverOutput();
  if (bytes.size() > pendingOutput_.size()) {
    ports_.redirectedOutput->write(bytes);
    return;
  }
  appendOutput(bytes);
}

void Console::finishOutput() {
  if (ports_.redirectedOutput == nullptr) return;
  handOverOutput();
  ports_.redirectedOutput->flush();
}

void Console::writeReport(std::string_view bytes) {
  if (!outputIsConsole()) {
    handOverOutput();
    ports_.redirectedOutput->write(bytes);
    redirectedColumn_ = 1;
    return;
  }
  for (char code : bytes) {
    if (code == '\r') {
      column_ = 1;
    } else if (code == '\n') {
      lineFeed();
    } else {
      writeCharacter(code);
    }
  }
}

void Console::waitForAnyKey() {
  ports_.device.waitForAnyKey(grid_);
}

void Console::writeErrorLine(std::string_view line) noexcept {
  restoreConsole();
  if (ports_.errorOutput == nullptr) return;
  try {
    ports_.errorOutput->write(noticeLines(line));
    ports_.errorOutput->flush();
  } catch (...) {
    // Standard error refused the line: there is nowhere left to tell.
  }
}

int Console::currentColumn() const noexcept {
  return outputIsConsole() ? column_ : redirectedColumn_;
}

void Console::newLine() {
  if (!outputIsConsole()) {
    redirectedNewLine();
    return;
  }
  newConsoleLine();
}

// A new line on row 24 scrolls; on row 25, below the scroll region, it scrolls too and
// lands on row 24.
void Console::scrollAtLastRow() {
  scrollUp();
  row_ = kLastScrollRow;
}

void Console::writeCharacter(char code) {
  if (isConsoleControl(code)) return;
  if (column_ == kPastLastColumn) newLine();
  storeCell(row_, column_, code);
  ++column_;
}

// Sends the text in runs that fit, with a new line wherever a glyph would pass column 40.
void Console::writeRedirected(std::string_view text) {
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isConsoleControl(text[i])) continue;
    if (redirectedColumn_ == kPastLastColumn) {
      appendOutput(text.substr(runStart, i - runStart));
      runStart = i;
      newLine();
    }
    ++redirectedColumn_;
  }
  appendOutput(text.substr(runStart));
}

void Console::scrollUp() {
  for (int row = 1; row < kLastScrollRow; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      grid_.at(row, column) = grid_.at(row + 1, column);
    }
  }
  fill(kLastScrollRow, ' ');
}

void Console::fill(int row, char code) {
  for (int column = 1; column <= kScreenColumns; ++column) storeCell(row, column, code);
}

// A 0 byte followed by an arrow's scan code is that arrow, so that a script can move the
// cursor; every other byte is a key of its own.
Text Console::nextRedirectedKey() {
  if (!redirectedInputWaiting()) {
    inputRanOut_ = true;
    return {};
  }
  const char code = input_[inputPosition_++];
  if (code == '\0' && redirectedInputWaiting()) {
    const char scanCode = input_[inputPosition_];
    for (std::string_view arrow : {keys::up, keys::down, keys::left, keys::right}) {
      if (arrow[1] == scanCode) {
        ++inputPosition_;
        return Text(arrow);
      }
    }
  }
  return Text(1, code);
}

// Whether a byte of redirected input is there to take, reading more when none is left.
bool Console::redirectedInputWaiting() {
  if (inputPosition_ < inputLength_) return true;
  if (inputEnded_) return false;
  if (ports_.redirectedOutput != nullptr) ports_.redirectedOutput->flush();
  inputLength_ = ports_.redirectedInput->read(input_);
  inputPosition_ = 0;
  inputEnded_ = inputLength_ == 0;
  return !inputEnded_;
}

}  // namespace torvik
