#include "terminal/screen_renderer.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "terminal/control_sequences.hpp"
#include "terminal/cp437_glyphs.hpp"

namespace torvik::terminal {

namespace {

using control::counted;
using control::cursorPosition;
using control::kAsciiSet;
using control::kClearScreen;
using control::kEraseBelow;
using control::kEraseToLineEnd;
using control::kLineDrawingSet;
using control::kWrapOff;
using control::kWrapOn;

constexpr char kCheckerboard = 'a';  // in the DEC special graphics set

// The background of cells cleared in the terminal's own colours rather than the picture's.
constexpr std::uint8_t kTerminalBackground = 0xff;
// The background of cells whose glyph the terminal no longer shows as it is now sent: one
// that no picture's cell has.
constexpr std::uint8_t kStaleBackground = 0xfe;

bool isShade(std::uint8_t code) {
  return code >= 176 && code <= 178;
}

void keepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// The shortest motions among those the terminal has; CUP, the relative ones, CR, LF, BS and
// RI every terminal that places its cursor has.
class Motions {
 public:
  explicit Motions(const TerminalProfile& profile) : profile_(profile) {}

  std::string shortest(int fromRow, int fromColumn, int row, int column) const {
    std::string best = cursorPosition(row, column);
    keepShorter(best, vertical(fromRow, row) + horizontal(fromColumn, column));
    if (row != fromRow && profile_.columnAddress) {  // to the start of a line, and on from there
      std::string lineStart = counted(std::abs(row - fromRow),
                                      row > fromRow ? control::kNextLine : control::kPrecedingLine);
      if (column > 1) lineStart += counted(column - 1, control::kCursorForward);
      keepShorter(best, std::move(lineStart));
    }
    return best;
  }

 private:
  std::string vertical(int from, int to) const {
    if (to == from) return {};
    const std::string relative = to > from ? counted(to - from, control::kCursorDown)
                                           : counted(from - to, control::kCursorUp);
    std::string best = profile_.rowAddress ? counted(to, control::kRowAddress) : relative;
    keepShorter(best, relative);
    if (to > from) keepShorter(best, std::string(static_cast<std::size_t>(to - from), '\n'));
    if (from - to == 1) keepShorter(best, std::string(control::kReverseIndex));
    return best;
  }

  std::string horizontal(int from, int to) const {
    if (to == from) return {};
    std::string best = "\r";
    if (to > 1) best += counted(to - 1, control::kCursorForward);
    if (profile_.columnAddress) keepShorter(best, counted(to, control::kColumnAddress));
    if (to > from) keepShorter(best, counted(to - from, control::kCursorForward));
    if (to < from) {
      keepShorter(best, std::string(static_cast<std::size_t>(from - to), '\b'));
      keepShorter(best, counted(from - to, control::kCursorBack));
    }
    return best;
  }

  const TerminalProfile& profile_;
};

void appendSgr(std::string& out, const std::string& parameters) {
  out += control::csi(parameters, control::kGraphicRendition);
}

}  // namespace

ScreenRenderer::ScreenRenderer(TerminalProfile profile) : profile_(profile) {
  describeGlyphs();
}

// Only the cells whose glyph comes out otherwise now are drawn again, unless the colours
// are sent otherwise, which touches every cell, or the erases that drew the blanks turn out
// not to have filled them with the picture's colours.
void ScreenRenderer::changeProfile(const TerminalProfile& profile) noexcept {
  const std::array<Glyph, 256> before = glyphs_;
  const bool newColours = profile.colours != profile_.colours;
  const bool redrawAll = newColours ||
                         (profile_.erasesInBackground && !profile.erasesInBackground) ||
                         profile.backgroundDeferred != profile_.backgroundDeferred;
  profile_ = profile;
  describeGlyphs();
  renderedKnown_ = false;  // a row's cells may come out otherwise now, though the grid is the same
  if (newColours) {
    invalidate();  // the pen the terminal holds was sent in the colours of before
    return;
  }
  if (redrawAll) {
    shownKnown_ = false;  // the cursor and the pen are where they were
    return;
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      Cell& shown = shown_.at(row, column);
      const Glyph& was = before[shown.code];
      const Glyph& is = glyphs_[shown.code];
      const bool same =
          was.length == is.length && was.bytes == is.bytes && was.lineDrawing == is.lineDrawing;
      if (!same) shown.background = kStaleBackground;
    }
  }
}

void ScreenRenderer::describeGlyphs() noexcept {
  for (unsigned code = 0; code < glyphs_.size(); ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    Glyph& glyph = glyphs_[code];
    glyph = Glyph{};
    glyph.blank = isBlankCode(byte);
    if (profile_.utf8) {
      glyph.length = cp437ToUtf8(byte, glyph.bytes);
    } else if (isShade(byte) && profile_.lineDrawing) {
      glyph.bytes[0] = kCheckerboard;
      glyph.length = 1;
      glyph.lineDrawing = true;
    } else {
      glyph.bytes[0] = asciiStandIn(byte);
      glyph.length = 1;
    }
    glyph.repeatable = profile_.repeats == Repetition::any ||
                       (profile_.repeats == Repetition::singleByte && glyph.length == 1);
  }
}

void ScreenRenderer::resize(int rows, int columns) noexcept {
  terminalRows_ = rows;
  terminalColumns_ = columns;
  invalidate();
}

void ScreenRenderer::invalidate() noexcept {
  shownKnown_ = false;
  renderedKnown_ = false;
  cursorKnown_ = false;
  brush_.penKnown = false;
}

void ScreenRenderer::render(const ScreenGrid& grid, std::string& out) {
  if (shownKnown_) {
    paint(grid, out);
    return;
  }
  // What the terminal shows is unknown, so it is cleared first: at once, or from behind the
  // first row's glyphs, which spares the motion and the colours back to them. Where the
  // picture leaves part of the terminal uncovered, a clear in the picture's background must
  // put that part back in the terminal's own. Only a trial tells which costs least.
  const bool fits = terminalRows_ <= kScreenRows && terminalColumns_ <= kScreenColumns;
  const bool fillsPicture = profile_.erasesInBackground && !onOwnBackground();
  std::optional<ScreenRenderer> best;
  std::string bestBytes;
  for (const bool inPictureBackground : {fillsPicture, false}) {
    if (!inPictureBackground && fillsPicture && fits) continue;
    for (const bool afterFirstRow : {false, true}) {
      ScreenRenderer trial = *this;
      std::string bytes;
      trial.clear(grid, {inPictureBackground, afterFirstRow}, bytes);
      trial.paint(grid, bytes);
      if (best && bytes.size() >= bestBytes.size()) continue;
      best = trial;
      bestBytes = std::move(bytes);
    }
    if (!fillsPicture) break;
  }
  *this = *best;
  out += bestBytes;
}

void ScreenRenderer::paint(const ScreenGrid& grid, std::string& out) {
  const int rows = std::min(kScreenRows, terminalRows_);
  const int columns = std::min(kScreenColumns, terminalColumns_);
  for (int row = 1; row <= rows; ++row) {
    if (rowUnchanged(grid, row)) continue;
    int column = 1;
    while (column <= columns) {
      if (looksSame(shown_.at(row, column), grid.at(row, column))) {
        ++column;
        continue;
      }
      moveTo(grid, row, column, out);
      column = paintRun(grid, row, column, out);
    }
  }
  if (brush_.lineDrawing) {
    out += kAsciiSet;
    brush_.lineDrawing = false;
  }
  shown_ = grid;
  rendered_ = grid;
  renderedKnown_ = true;
  if (onOwnBackground()) {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        shown_.at(row, column).background = kTerminalBackground;
      }
    }
  }
  shownKnown_ = true;
}

void ScreenRenderer::clear(const ScreenGrid& grid, ClearWay way, std::string& out) {
  Cell blank = grid.at(1, 1);
  blank.code = ' ';
  const int firstRowEnd = way.afterFirstRow ? firstRowLead(grid) : 1;
  if (way.afterFirstRow) moveTo(grid, 1, 1, out);
  for (int column = 1; column < firstRowEnd; ++column) {
    writeCell(grid.at(1, column), 1, column, out);
  }
  Pen pen = brush_.penKnown ? brush_.pen : Pen{};
  pen.background = way.inPictureBackground ? penFor(blank, brush_).background : kDefaultColour;
  setPen(pen, brush_, out);
  out += way.afterFirstRow ? kEraseBelow : kClearScreen;
  if (way.inPictureBackground) {
    restoreOutside(grid, out);
  } else {
    blank.background = kTerminalBackground;
  }
  shown_.fill(blank);
  renderedKnown_ = false;
  for (int column = 1; column < firstRowEnd; ++column) {
    Cell& shown = shown_.at(1, column);
    shown = grid.at(1, column);
    if (onOwnBackground()) shown.background = kTerminalBackground;
  }
}

// The column after the first row's last glyph, short of the terminal's last column: a glyph
// there leaves the cursor waiting to wrap, where terminals disagree on what an erase takes.
int ScreenRenderer::firstRowLead(const ScreenGrid& grid) const noexcept {
  const int columns = std::min(kScreenColumns, terminalColumns_ - 1);
  int end = 1;
  for (int column = 1; column <= columns; ++column) {
    if (!glyphs_[grid.at(1, column).code].blank) end = column + 1;
  }
  return end;
}

// Gives the cells right of and below the picture the terminal's own background again.
void ScreenRenderer::restoreOutside(const ScreenGrid& grid, std::string& out) {
  const int rows = std::min(kScreenRows, terminalRows_);
  const bool rowsBelow = terminalRows_ > kScreenRows;
  if (terminalColumns_ <= kScreenColumns && !rowsBelow) return;
  setPen(Pen{}, brush_, out);
  if (terminalColumns_ > kScreenColumns) {
    for (int row = 1; row <= rows; ++row) {
      moveTo(grid, row, kScreenColumns + 1, out);
      out += row == rows && rowsBelow ? kEraseBelow : kEraseToLineEnd;
    }
  } else if (rowsBelow) {
    moveTo(grid, kScreenRows + 1, 1, out);
    out += kEraseBelow;
  }
}

// Without colours, or while the background waits, every cell is on the terminal's own.
bool ScreenRenderer::onOwnBackground() const noexcept {
  return profile_.colours == ColourMode::none || profile_.backgroundDeferred;
}

bool ScreenRenderer::looksSame(const Cell& shown, const Cell& wanted) const noexcept {
  Cell drawn = wanted;
  if (onOwnBackground()) drawn.background = kTerminalBackground;
  if (shown.background != drawn.background) return false;
  if (glyphs_[shown.code].blank && glyphs_[drawn.code].blank) return true;
  return shown == drawn;
}

// The column after the cells from `column` on that need painting and look like the first.
int ScreenRenderer::runEnd(const ScreenGrid& grid, int row, int column) const noexcept {
  const Cell& first = grid.at(row, column);
  const bool blank = glyphs_[first.code].blank;
  const int columns = std::min(kScreenColumns, terminalColumns_);
  int end = column + 1;
  for (; end <= columns; ++end) {
    const Cell& cell = grid.at(row, end);
    if (looksSame(shown_.at(row, end), cell)) break;
    const bool alike =
        blank ? glyphs_[cell.code].blank && cell.background == first.background : cell == first;
    if (!alike) break;
  }
  return end;
}

// The first cell from (row, column) on, in reading order, that needs painting; not known
// when there is none.
ScreenRenderer::Place ScreenRenderer::nextChange(const ScreenGrid& grid, int row,
                                                 int column) const noexcept {
  const int rows = std::min(kScreenRows, terminalRows_);
  const int columns = std::min(kScreenColumns, terminalColumns_);
  for (; row <= rows; ++row, column = 1) {
    if (rowUnchanged(grid, row)) continue;
    for (; column <= columns; ++column) {
      if (!looksSame(shown_.at(row, column), grid.at(row, column))) return {row, column, true};
    }
  }
  return {};
}

// Paints the run of look-alike cells that starts under the cursor; returns the column after
// what it painted.
int ScreenRenderer::paintRun(const ScreenGrid& grid, int row, int column, std::string& out) {
  const Cell& cell = grid.at(row, column);
  const Glyph& glyph = glyphs_[cell.code];
  int end = runEnd(grid, row, column);
  if (glyph.blank) return paintBlanks(grid, row, column, end, out);
  // The terminal's last cell is written on its own, with wrapping off.
  if (row == terminalRows_ && end > terminalColumns_) end = terminalColumns_;
  const int repeats = end - column - 1;
  writeCell(cell, row, column, out);
  if (!glyph.repeatable || repeats < 1) return column + 1;
  const std::string repeat = counted(repeats, control::kRepeat);
  if (repeat.size() >= static_cast<std::size_t>(repeats) * glyph.length) return column + 1;
  out += repeat;
  passOver(end - 1);
  return end;
}

// Blanks go out as spaces, as an erase that leaves the cursor where it is, or as a space
// repeated; whichever costs least together with the motion to the next change.
int ScreenRenderer::paintBlanks(const ScreenGrid& grid, int row, int column, int end,
                                std::string& out) {
  const Cell& cell = grid.at(row, column);
  const bool reachesLastColumn = end > terminalColumns_;
  const bool holdsLastCell = reachesLastColumn && row == terminalRows_;
  const Place next = nextChange(grid, row, end);
  Brush after = brush_;
  std::string pen;
  setPen(penFor(cell, after), after, pen);
  const auto motionFrom = [&](Place from) {
    Brush brush = after;
    return next.known ? approach(grid, from, brush, next).size() : 0;
  };

  enum class Way { spaces, erase, repeat };
  Way way = Way::spaces;
  const std::size_t motionFromEnd = motionFrom({row, end, !reachesLastColumn || waitsToWrap(row)});
  std::size_t cost = motionFromEnd;
  for (int between = column; between < end; ++between)
    cost += glyphs_[grid.at(row, between).code].length;
  if (holdsLastCell) cost += kWrapOff.size() + kWrapOn.size();
  // An erase on the terminal's own background is one every terminal makes.
  const bool canErase = (profile_.erasesInBackground || onOwnBackground()) &&
                        (reachesLastColumn || profile_.eraseCharacters);
  const std::string erase = reachesLastColumn ? std::string(kEraseToLineEnd)
                                              : counted(end - column, control::kEraseCharacters);
  if (canErase) {
    const std::size_t eraseCost = erase.size() + motionFrom({row, column, true});
    if (eraseCost < cost) {
      way = Way::erase;
      cost = eraseCost;
    }
  }
  const std::string repeat = counted(end - column - 1, control::kRepeat);
  const Glyph& glyph = glyphs_[cell.code];
  if (glyph.repeatable && end - column > 1 && !holdsLastCell) {
    const std::size_t repeatCost = glyph.length + repeat.size() + motionFromEnd;
    if (repeatCost < cost) way = Way::repeat;
  }

  switch (way) {
    case Way::spaces:
      for (int between = column; between < end; ++between) {
        writeCell(grid.at(row, between), row, between, out);
      }
      break;
    case Way::erase:
      out += pen;
      brush_ = after;
      out += erase;
      break;
    case Way::repeat:
      writeCell(cell, row, column, out);
      out += repeat;
      passOver(end - 1);
      break;
  }
  return end;
}

void ScreenRenderer::moveTo(const ScreenGrid& grid, int row, int column, std::string& out) {
  out += approach(grid, {cursorRow_, cursorColumn_, cursorKnown_}, brush_, {row, column, true});
  cursorRow_ = row;
  cursorColumn_ = column;
  cursorKnown_ = true;
}

// The bytes that bring the cursor from `from` to `to`: a cursor motion, or rewriting the
// unchanged cells up to `to` when that is shorter, with `brush` as they leave it.
std::string ScreenRenderer::approach(const ScreenGrid& grid, Place from, Brush& brush,
                                     Place to) const {
  if (from.known && from.row == to.row && from.column == to.column) return {};
  if (!from.known) return cursorPosition(to.row, to.column);
  if (from.column > terminalColumns_) return motionAfterWrap(grid, from, to);
  std::string motion = Motions(profile_).shortest(from.row, from.column, to.row, to.column);
  const bool sameRowBehind = from.row == to.row && from.column < to.column;
  if (sameRowBehind && static_cast<std::size_t>(to.column - from.column) < motion.size()) {
    Brush trial = brush;
    std::string bridge;
    for (int between = from.column; between < to.column; ++between) {
      appendGlyph(grid.at(to.row, between), trial, bridge);
    }
    if (bridge.size() < motion.size()) {
      brush = trial;
      return bridge;
    }
  }
  return motion;
}

// From the last column with the wrap pending, a glyph goes to the start of the next row by
// itself; terminals agree on a carriage return there, but not on the other motions.
std::string ScreenRenderer::motionAfterWrap(const ScreenGrid& grid, Place from, Place to) const {
  const bool glyphNext = !glyphs_[grid.at(to.row, to.column).code].blank;
  if (glyphNext && to.row == from.row + 1 && to.column == 1) return {};
  std::string best = cursorPosition(to.row, to.column);
  std::string lineStart(1, '\r');
  lineStart += Motions(profile_).shortest(from.row, 1, to.row, to.column);
  keepShorter(best, std::move(lineStart));
  return best;
}

void ScreenRenderer::writeCell(const Cell& cell, int row, int column, std::string& out) {
  // The terminal's last cell is written with wrapping off, so that it cannot scroll.
  const bool lastCell = row == terminalRows_ && column == terminalColumns_;
  if (lastCell) out += kWrapOff;
  appendGlyph(cell, brush_, out);
  if (lastCell) out += kWrapOn;
  passOver(column);
}

// The cursor went past `lastColumn`. In the terminal's last column it waits to wrap: where
// the terminal's wrap rules are known it is noted there, past the last column, else as
// unknown. On the last row wrapping is off, and terminals disagree on where it is.
void ScreenRenderer::passOver(int lastColumn) noexcept {
  cursorColumn_ = lastColumn + 1;
  if (lastColumn == terminalColumns_ && !waitsToWrap(cursorRow_)) cursorKnown_ = false;
}

bool ScreenRenderer::waitsToWrap(int row) const noexcept {
  return profile_.wrapsAfterLastColumn && row < terminalRows_;
}

void ScreenRenderer::appendGlyph(const Cell& cell, Brush& brush, std::string& out) const {
  const Glyph& glyph = glyphs_[cell.code];
  if (glyph.lineDrawing != brush.lineDrawing) {
    out += glyph.lineDrawing ? kLineDrawingSet : kAsciiSet;
    brush.lineDrawing = glyph.lineDrawing;
  }
  setPen(penFor(cell, brush), brush, out);
  out.append(glyph.bytes.data(), glyph.length);
}

void ScreenRenderer::setPen(const Pen& wanted, Brush& brush, std::string& out) const {
  if (brush.penKnown && wanted == brush.pen) return;
  std::string fromScratch = "0";
  if (wanted.foreground != kDefaultColour) {
    appendColour(fromScratch, ColourLayer::foreground, wanted.foreground);
  }
  if (wanted.bold) appendSgrParameter(fromScratch, 1);
  if (wanted.blink) appendSgrParameter(fromScratch, 5);
  if (wanted.background != kDefaultColour) {
    appendColour(fromScratch, ColourLayer::background, wanted.background);
  }
  fromScratch.erase(0, 1);  // an empty parameter is the 0 that resets
  std::string changes;
  if (brush.penKnown) {
    const Pen& now = brush.pen;
    if (wanted.bold != now.bold) appendSgrParameter(changes, wanted.bold ? 1 : 22);
    if (wanted.foreground != now.foreground) {
      appendColour(changes, ColourLayer::foreground, wanted.foreground);
    }
    if (wanted.blink != now.blink) appendSgrParameter(changes, wanted.blink ? 5 : 25);
    if (wanted.background != now.background) {
      appendColour(changes, ColourLayer::background, wanted.background);
    }
  }
  const bool changesShorter = brush.penKnown && changes.size() < fromScratch.size();
  appendSgr(out, changesShorter ? changes : fromScratch);
  brush.pen = wanted;
  brush.penKnown = true;
}

// A blank shows only its background, so it keeps whatever else the pen holds. On eight
// colours a bright foreground is its dark twin made bold.
ScreenRenderer::Pen ScreenRenderer::penFor(const Cell& cell, const Brush& brush) const noexcept {
  Pen pen;
  const bool coloured = profile_.colours != ColourMode::none;
  if (!onOwnBackground()) pen.background = cell.background;
  if (glyphs_[cell.code].blank && brush.penKnown) {
    pen.foreground = brush.pen.foreground;
    pen.bold = brush.pen.bold;
    pen.blink = brush.pen.blink;
    return pen;
  }
  if (coloured) pen.foreground = cell.foreground;
  if (profile_.colours == ColourMode::eight) {
    pen.foreground = cell.foreground & 7;
    pen.bold = cell.foreground >= 8;
  }
  pen.blink = cell.blink;
  return pen;
}

void ScreenRenderer::appendColour(std::string& parameters, ColourLayer layer, int pcColour) const {
  appendColourParameters(parameters, profile_.colours, layer, pcColour);
}

}  // namespace torvik::terminal
