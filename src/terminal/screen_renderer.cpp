#include "terminal/screen_renderer.hpp"

#include <algorithm>
#include <string_view>

#include "terminal/cp437_glyphs.hpp"

namespace torvik::terminal {

namespace {

constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kResetAndClear = "\x1b[0m\x1b[2J";
constexpr std::string_view kAsciiSet = "\x1b(B";
constexpr std::string_view kLineDrawingSet = "\x1b(0";
constexpr std::string_view kWrapOff = "\x1b[?7l";
constexpr std::string_view kWrapOn = "\x1b[?7h";
constexpr char kCheckerboard = 'a';  // in the DEC special graphics set

bool isShade(std::uint8_t code) {
  return code >= 176 && code <= 178;
}
bool isBlank(std::uint8_t code) {
  return code == 0 || code == ' ' || code == 255;
}

std::size_t encodeUtf8(char32_t character, std::array<char, 3>& bytes) {
  if (character < 0x80) {
    bytes[0] = static_cast<char>(character);
    return 1;
  }
  if (character < 0x800) {
    bytes[0] = static_cast<char>(0xc0 | (character >> 6));
    bytes[1] = static_cast<char>(0x80 | (character & 0x3f));
    return 2;
  }
  bytes[0] = static_cast<char>(0xe0 | (character >> 12));
  bytes[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3f));
  bytes[2] = static_cast<char>(0x80 | (character & 0x3f));
  return 3;
}

void appendNumber(std::string& out, int number) {
  out += std::to_string(number);
}

std::string sequence(int number, char final) {
  std::string text(kCsi);
  if (number != 1) appendNumber(text, number);
  text += final;
  return text;
}

std::string cursorPosition(int row, int column) {
  std::string text(kCsi);
  if (row != 1 || column != 1) appendNumber(text, row);
  if (column != 1) {
    text += ';';
    appendNumber(text, column);
  }
  text += 'H';
  return text;
}

std::string verticalMotion(int from, int to) {
  if (to > from) {
    const auto steps = static_cast<std::size_t>(to - from);
    const std::string down = sequence(to - from, 'B');
    return steps <= down.size() ? std::string(steps, '\n') : down;
  }
  if (to < from) {
    const int steps = from - to;
    return steps == 1 ? std::string("\x1bM") : sequence(steps, 'A');  // reverse index
  }
  return {};
}

std::string horizontalMotion(int from, int to) {
  if (to == from) return {};
  std::string best = "\r";
  if (to > 1) best += sequence(to - 1, 'C');
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  consider(sequence(to, 'G'));
  if (to > from) consider(sequence(to - from, 'C'));
  if (to < from) {
    consider(std::string(static_cast<std::size_t>(from - to), '\b'));
    consider(sequence(from - to, 'D'));
  }
  return best;
}

void appendSgr(std::string& out, const std::string& parameters) {
  out += kCsi;
  out += parameters;
  out += 'm';
}

void appendParameter(std::string& parameters, int value) {
  if (!parameters.empty()) parameters += ';';
  appendNumber(parameters, value);
}

}  // namespace

ScreenRenderer::ScreenRenderer(TerminalProfile profile) : profile_(profile) {
  for (unsigned code = 0; code < glyphs_.size(); ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    Glyph& glyph = glyphs_[code];
    glyph.blank = isBlank(byte);
    if (profile_.utf8) {
      glyph.length = encodeUtf8(cp437ToUnicode(byte), glyph.bytes);
    } else if (isShade(byte)) {
      glyph.bytes[0] = kCheckerboard;
      glyph.length = 1;
      glyph.lineDrawing = true;
    } else {
      glyph.bytes[0] = asciiStandIn(byte);
      glyph.length = 1;
    }
  }
}

void ScreenRenderer::resize(int rows, int columns) noexcept {
  terminalRows_ = rows;
  terminalColumns_ = columns;
  invalidate();
}

void ScreenRenderer::invalidate() noexcept {
  shownKnown_ = false;
  cursorKnown_ = false;
}

void ScreenRenderer::render(const ScreenGrid& grid, std::string& out) {
  if (!shownKnown_) {
    out += kResetAndClear;
    brush_.pen = Pen{};
    brush_.penKnown = true;
  }
  const int rows = std::min(kScreenRows, terminalRows_);
  const int columns = std::min(kScreenColumns, terminalColumns_);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& wanted = grid.at(row, column);
      if (shownKnown_ && looksSame(shown_.at(row, column), wanted)) continue;
      moveTo(grid, row, column, out);
      writeCell(wanted, row, column, out);
    }
  }
  if (brush_.lineDrawing) {
    out += kAsciiSet;
    brush_.lineDrawing = false;
  }
  shown_ = grid;
  shownKnown_ = true;
}

bool ScreenRenderer::looksSame(const Cell& shown, const Cell& wanted) const noexcept {
  if (shown.background != wanted.background) return false;
  if (glyphs_[shown.code].blank && glyphs_[wanted.code].blank) return true;
  return shown == wanted;
}

// Either a cursor motion, or rewriting the unchanged cells up to `column` when that is
// shorter.
void ScreenRenderer::moveTo(const ScreenGrid& grid, int row, int column, std::string& out) {
  if (cursorKnown_ && cursorRow_ == row && cursorColumn_ == column) return;
  const std::string motion = shortestMotion(row, column);
  const bool sameRowBehind = cursorKnown_ && cursorRow_ == row && cursorColumn_ < column;
  if (sameRowBehind && static_cast<std::size_t>(column - cursorColumn_) < motion.size()) {
    Brush trial = brush_;
    std::string bridge;
    for (int between = cursorColumn_; between < column; ++between) {
      appendGlyph(grid.at(row, between), trial, bridge);
    }
    if (bridge.size() < motion.size()) {
      out += bridge;
      brush_ = trial;
      cursorColumn_ = column;
      return;
    }
  }
  out += motion;
  cursorRow_ = row;
  cursorColumn_ = column;
  cursorKnown_ = true;
}

std::string ScreenRenderer::shortestMotion(int row, int column) const {
  std::string absolute = cursorPosition(row, column);
  if (!cursorKnown_) return absolute;
  std::string relative = verticalMotion(cursorRow_, row) + horizontalMotion(cursorColumn_, column);
  return relative.size() < absolute.size() ? relative : absolute;
}

void ScreenRenderer::writeCell(const Cell& cell, int row, int column, std::string& out) {
  // The terminal's last cell is written with wrapping off, so that it cannot scroll.
  const bool lastCell = row == terminalRows_ && column == terminalColumns_;
  if (lastCell) out += kWrapOff;
  appendGlyph(cell, brush_, out);
  if (lastCell) out += kWrapOn;
  ++cursorColumn_;
  // In the last column the cursor waits to wrap, and terminals disagree on where it is.
  if (column == terminalColumns_) cursorKnown_ = false;
}

void ScreenRenderer::appendGlyph(const Cell& cell, Brush& brush, std::string& out) const {
  const Glyph& glyph = glyphs_[cell.code];
  if (glyph.lineDrawing != brush.lineDrawing) {
    out += glyph.lineDrawing ? kLineDrawingSet : kAsciiSet;
    brush.lineDrawing = glyph.lineDrawing;
  }
  const Pen wanted = penFor(cell, brush);
  if (!brush.penKnown || wanted != brush.pen) {
    std::string fromScratch = "0";
    if (wanted.foreground != kDefaultColour) {
      appendColour(fromScratch, ColourLayer::foreground, wanted.foreground);
    }
    if (wanted.bold) appendParameter(fromScratch, 1);
    if (wanted.blink) appendParameter(fromScratch, 5);
    if (wanted.background != kDefaultColour) {
      appendColour(fromScratch, ColourLayer::background, wanted.background);
    }
    std::string changes;
    if (brush.penKnown) {
      const Pen& now = brush.pen;
      if (wanted.bold != now.bold) appendParameter(changes, wanted.bold ? 1 : 22);
      if (wanted.foreground != now.foreground) {
        appendColour(changes, ColourLayer::foreground, wanted.foreground);
      }
      if (wanted.blink != now.blink) appendParameter(changes, wanted.blink ? 5 : 25);
      if (wanted.background != now.background) {
        appendColour(changes, ColourLayer::background, wanted.background);
      }
    }
    const bool changesShorter = brush.penKnown && changes.size() < fromScratch.size();
    appendSgr(out, changesShorter ? changes : fromScratch);
    brush.pen = wanted;
    brush.penKnown = true;
  }
  out.append(glyph.bytes.data(), glyph.length);
}

// A blank shows only its background, so it keeps whatever else the pen holds. On eight
// colours a bright foreground is its dark twin made bold.
ScreenRenderer::Pen ScreenRenderer::penFor(const Cell& cell, const Brush& brush) const noexcept {
  Pen pen;
  const bool coloured = profile_.colours != ColourMode::none;
  if (coloured) pen.background = cell.background;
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
