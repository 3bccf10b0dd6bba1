// The reference peer of the terminal measurements: the editor's own run, the same picture
// and the same keys, with the screen drawn and the keys read by ncurses instead of torvik's
// terminal code. Like any curses program it waits for a key once the picture has settled:
// after a whole pass that had no key and changed nothing, since the pass of a key may leave
// the picture as it was and change it only in the next.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <clocale>
#include <cstdlib>

#include "editor/program.hpp"
#include "platform/files/posix_file_system.hpp"
#include "platform/files/stdio_streams.hpp"
#include "runtime/console.hpp"
#include "runtime/console_device.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "terminal/colour_codes.hpp"
#include "terminal/cp437_glyphs.hpp"
#include "terminal/terminal_profile.hpp"

namespace torvik::bench {
namespace {

constexpr int kEscapePauseMilliseconds = 25;

class CursesDevice final : public ConsoleDevice {
 public:
  ~CursesDevice() override { giveBack(); }

  void takeOver() override {
    if (takenOver_) return;
    std::setlocale(LC_ALL, "");
    wide_ = MB_CUR_MAX > 1;
    set_escdelay(kEscapePauseMilliseconds);
    if (initscr() == nullptr) fail(error::illegalFunctionCall, place::setWidth40);
    takenOver_ = true;
    if (LINES < kScreenRows || COLS < kScreenColumns) {
      giveBack();
      fail(error::illegalFunctionCall, place::setWidth40);
    }
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    curs_set(0);
    if (has_colors()) {
      start_color();
      use_default_colors();  // the terminal's own colours outside the picture, as torvik's
      for (short colour = 0; colour < 16; ++colour) {
        const int low = terminal::terminalColour(colour);
        init_pair(static_cast<short>(colour + 1),
                  static_cast<short>(COLORS >= 16 && colour >= 8 ? low + 8 : low), COLOR_BLACK);
      }
    }
  }

  void giveBack() noexcept override {
    if (!takenOver_) return;
    takenOver_ = false;
    endwin();
  }

  ConsoleInput pollInput(const ScreenGrid& grid, bool settled) override {
    const bool wait = settled && !keyLastPass_;
    if (wait) present(grid);
    nodelay(stdscr, wait ? FALSE : TRUE);
    Text key = nextKey(wait);
    keyLastPass_ = !key.empty();
    return {key, std::nullopt};
  }

  void present(const ScreenGrid& grid) override {
    if (!takenOver_) return;
    for (int row = 1; row <= std::min(kScreenRows, LINES); ++row) {
      for (int column = 1; column <= std::min(kScreenColumns, COLS); ++column) {
        draw(grid.at(row, column), row, column);
      }
    }
    refresh();
  }

  void waitForAnyKey(const ScreenGrid& grid) override {
    if (!takenOver_) return;
    present(grid);
    flushinp();
    nodelay(stdscr, FALSE);
    wint_t key = 0;
    while (get_wch(&key) == KEY_CODE_YES && key == KEY_RESIZE) present(grid);
  }

 private:
  void draw(const Cell& cell, int row, int column) {
    const bool bright = cell.foreground >= 8;
    attr_t attributes = cell.blink ? A_BLINK : A_NORMAL;
    if (bright && COLORS < 16) attributes |= A_BOLD;
    const auto pair = static_cast<short>(has_colors() ? cell.foreground + 1 : 0);
    if (wide_) {
      const wchar_t text[2] = {static_cast<wchar_t>(terminal::cp437ToUnicode(cell.code)), 0};
      cchar_t glyph{};
      setcchar(&glyph, text, attributes, pair, nullptr);
      mvadd_wch(row - 1, column - 1, &glyph);
    } else {
      const chtype glyph = cell.code >= 176 && cell.code <= 178
                               ? ACS_CKBOARD
                               : static_cast<chtype>(terminal::asciiStandIn(cell.code));
      mvaddch(row - 1, column - 1, glyph | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
    }
  }

  // The key as the console's key text; the empty text for none or one the editor never sees.
  Text nextKey(bool waiting) {
    wint_t key = 0;
    const int kind = get_wch(&key);
    if (kind == ERR) {
      if (waiting) throw InputEnded();  // the terminal is gone
      return {};
    }
    if (kind == KEY_CODE_YES) {
      switch (key) {
        case KEY_UP:
          return Text("\0H", 2);
        case KEY_DOWN:
          return Text("\0P", 2);
        case KEY_LEFT:
          return Text("\0K", 2);
        case KEY_RIGHT:
          return Text("\0M", 2);
        default:
          return {};  // a resize among them: the next settled pass draws again
      }
    }
    return key < 256 ? Text(1, static_cast<char>(key)) : Text{};
  }

  bool takenOver_ = false;
  bool wide_ = true;
  bool keyLastPass_ = false;
};

}  // namespace
}  // namespace torvik::bench

int main() {
  torvik::bench::CursesDevice device;
  torvik::Console console({device});
  torvik::platform::StandardStreams streams;
  torvik::platform::PosixFileSystem files(streams.error());
  return torvik::runProgram(console, files);
}
