#pragma once

#include <array>
#include <string>

#include "runtime/screen_grid.hpp"
#include "terminal/colour_codes.hpp"
#include "terminal/terminal_profile.hpp"

namespace torvik::terminal {

// Turns the console's cells into the bytes that bring a terminal's picture up to date:
// only the cells that changed, the shortest cursor motion between them, and a colour
// sequence only where the colour is not already right. A run of blanks or of one glyph goes
// out as an erase or a repeat where the terminal has them and that is shorter. It remembers
// what the terminal shows, so a picture that did not change costs no bytes at all.
class ScreenRenderer {
 public:
  explicit ScreenRenderer(TerminalProfile profile);

  // The terminal's size; the next picture is drawn whole, clipped to what fits.
  void resize(int rows, int columns) noexcept;

  // What the terminal shows is unknown: the next picture is drawn whole.
  void invalidate() noexcept;

  // The terminal turned out to do more or less than thought: the next picture is drawn with
  // `profile`, again wherever it would now come out otherwise.
  void changeProfile(const TerminalProfile& profile) noexcept;

  // Appends to `out` the bytes that make the terminal show `grid`.
  void render(const ScreenGrid& grid, std::string& out);

 private:
  // SGR state: foreground and background as PC colours, or the terminal's own.
  struct Pen {
    int foreground = kDefaultColour;
    int background = kDefaultColour;
    bool bold = false;
    bool blink = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  // Everything about the terminal that changes how the next glyph comes out.
  struct Brush {
    Pen pen;
    bool penKnown = false;
    bool lineDrawing = false;  // the DEC special graphics set stands in for ASCII
  };
  struct Glyph {
    std::array<char, 3> bytes{};
    std::size_t length = 0;
    bool lineDrawing = false;
    bool blank = false;
    bool repeatable = false;  // the terminal can repeat it with a repeat sequence
  };
  struct Place {
    int row = 1;
    int column = 1;
    bool known = false;
  };

  void describeGlyphs() noexcept;
  void paint(const ScreenGrid& grid, std::string& out);
  struct ClearWay {
    bool inPictureBackground = false;  // else in the terminal's own
    bool afterFirstRow = false;        // the first row's glyphs go out first
  };

  void clear(const ScreenGrid& grid, ClearWay way, std::string& out);
  int firstRowLead(const ScreenGrid& grid) const noexcept;
  void restoreOutside(const ScreenGrid& grid, std::string& out);
  bool onOwnBackground() const noexcept;
  bool rowUnchanged(const ScreenGrid& grid, int row) const noexcept {
    return renderedKnown_ && grid.sameRow(rendered_, row);
  }
  bool looksSame(const Cell& shown, const Cell& wanted) const noexcept;
  int runEnd(const ScreenGrid& grid, int row, int column) const noexcept;
  Place nextChange(const ScreenGrid& grid, int row, int column) const noexcept;
  int paintRun(const ScreenGrid& grid, int row, int column, std::string& out);
  int paintBlanks(const ScreenGrid& grid, int row, int column, int end, std::string& out);
  void moveTo(const ScreenGrid& grid, int row, int column, std::string& out);
  std::string approach(const ScreenGrid& grid, Place from, Brush& brush, Place to) const;
  std::string motionAfterWrap(const ScreenGrid& grid, Place from, Place to) const;
  bool waitsToWrap(int row) const noexcept;
  void writeCell(const Cell& cell, int row, int column, std::string& out);
  void passOver(int lastColumn) noexcept;
  void appendGlyph(const Cell& cell, Brush& brush, std::string& out) const;
  void setPen(const Pen& wanted, Brush& brush, std::string& out) const;
  Pen penFor(const Cell& cell, const Brush& brush) const noexcept;
  void appendColour(std::string& parameters, ColourLayer layer, int pcColour) const;

  TerminalProfile profile_;
  std::array<Glyph, 256> glyphs_{};
  int terminalRows_ = kScreenRows;
  int terminalColumns_ = kScreenColumns;
  ScreenGrid shown_{};
  bool shownKnown_ = false;
  // The grid of the last paint, as it was given: a row equal to its row there needs no look
  // at its cells, unless what the terminal shows changed since (renderedKnown_ false).
  ScreenGrid rendered_{};
  bool renderedKnown_ = false;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorKnown_ = false;
  Brush brush_{};
};

}  // namespace torvik::terminal
