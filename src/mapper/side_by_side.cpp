/*
 * Draws two screen grids next to each other as terminal text: a title line, then one line for each
 * screen row, left picture first. A LineWriter appends to the output string and remembers the pen
 * last sent, so a run of cells with the same look costs one control sequence. The pen is reset
 * before each line break, so no colour runs past the picture.
 */
#include "mapper/side_by_side.hpp"

#include <algorithm>

#include "mapper/cell_glyphs.hpp"
#include "terminal/colour_codes.hpp"
#include "terminal/control_sequences.hpp"
#include "terminal/cp437_glyphs.hpp"

namespace torvik::mapper {

namespace {

class LineWriter {
 public:
  LineWriter(std::string& out, const terminal::TerminalProfile& profile)
      : out_(out), profile_(profile) {}

  void cell(const Cell& cell, bool marked) {
    // The leading 0 clears what the pen before it set, so bold or reverse video does not carry
    // over to a cell without it.
    std::string pen = "0";
    terminal::appendColourParameters(pen, profile_.colours, terminal::ColourLayer::foreground,
                                     cell.foreground);
    if (profile_.colours == terminal::ColourMode::eight && cell.foreground >= 8) pen += ";1";
    if (marked) pen += ";7";
    if (pen != pen_) {
      out_ += terminal::control::csi(pen, terminal::control::kGraphicRendition);
      pen_ = pen;
    }
    if (profile_.utf8) {
      appendGlyph(out_, cell.code);
    } else {
      out_ += terminal::asciiStandIn(cell.code);
    }
  }

  void text(std::string_view text) {
    if (!pen_.empty()) out_ += terminal::control::kResetPen;
    pen_.clear();
    out_ += text;
  }

 private:
  std::string& out_;
  const terminal::TerminalProfile& profile_;
  std::string pen_;
};

bool beginsCharacter(char byte) {
  // UTF-8 continuation bytes have the form 10xxxxxx: of C3 A9, the first byte begins a character
  // and the second does not.
  return (static_cast<unsigned char>(byte) & 0xc0) != 0x80;
}

// The first `columns` characters of `text`, padded with spaces to `width` columns.
std::string title(std::string_view text, std::size_t columns, std::size_t width) {
  std::string line;
  std::size_t shown = 0;
  for (const char byte : text) {
    if (beginsCharacter(byte)) {
      // Stops only where a further character begins, so the last one shown keeps all its bytes.
      if (shown == columns) break;
      ++shown;
    }
    line += byte;
  }
  // Taking the smaller number keeps the unsigned subtraction from wrapping: width 0 with 12
  // characters shown adds no spaces.
  line.append(width - std::min(shown, width), ' ');
  return line;
}

}  // namespace

std::string sideBySide(const ScreenGrid& left, const ScreenGrid& right, std::string_view leftTitle,
                       std::string_view rightTitle, const terminal::TerminalProfile& profile) {
  // The pictures touch, so that both fit whole on a terminal of 80 columns (their frame
  // edges show as one wall twice as thick); a space keeps the titles apart.
  std::string out = title(leftTitle, kScreenColumns - 1, kScreenColumns) +
                    title(rightTitle, kScreenColumns, 0) + "\n";
  LineWriter line(out, profile);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (const ScreenGrid* grid : {&left, &right}) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        line.cell(grid->at(row, column), left.at(row, column) != right.at(row, column));
      }
    }
    line.text("\n");
  }
  return out;
}

}  // namespace torvik::mapper
