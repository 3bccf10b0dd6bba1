/*
 * Plays the bytes a renderer sends into a grid of cells and tracks what is certain about the
 * result. feed() drives a state machine byte by byte: glyphs go through print() and place(), and
 * finished CSI sequences through dispatch() to the pen, the cursor or the cells. Cells, pen and
 * cursor carry known flags, which drop where terminals differ and return once absolute output,
 * such as SGR 0 or CUP, settles them. A sequence outside the modelled set, or one the traits rule
 * out, throws ModelError, so a test fails instead of passing on a guess.
 */
#include "support/terminal_model.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace torvik::testing {

namespace {

constexpr unsigned char kEscape = 0x1b;

// An empty field counts as 0 and the result is never empty: "" gives {0} and ";7" gives {0, 7},
// which lets callers read values[0] without a check. A field that is not wholly a number throws.
std::vector<int> parameterValues(std::string_view text) {
  std::vector<int> values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    int value = 0;
    const std::string_view field = text.substr(start, end - start);
    if (!field.empty()) {
      const auto [rest, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      if (error != std::errc{} || rest != field.data() + field.size()) {
        throw ModelError("bad parameter in CSI " + std::string(text));
      }
    }
    values.push_back(value);
    if (end == text.size()) return values;
    start = end + 1;
  }
}

// Counts and positions default to 1, and an explicit 0 means the same.
int countOf(const std::vector<int>& values) {
  return values.empty() || values[0] == 0 ? 1 : values[0];
}

Colour indexed(int value) {
  return {Colour::Kind::indexed, static_cast<std::uint32_t>(value)};
}

}  // namespace

// Strict about doubt: an unknown cell matches nothing, not even another unknown one. Two blanks
// need only the same background, as foreground, bold and blink are not compared for them.
bool ModelCell::looksLike(const ModelCell& other) const noexcept {
  if (!known || !other.known) return false;
  if (attributes.background != other.attributes.background) return false;
  if (blank() && other.blank()) return true;
  return glyph == other.glyph && lineDrawing == other.lineDrawing &&
         attributes.foreground == other.attributes.foreground &&
         attributes.bold == other.attributes.bold && attributes.blink == other.attributes.blink;
}

TerminalModel::TerminalModel(int rows, int columns, TerminalTraits traits)
    : rows_(rows), columns_(columns), traits_(traits) {
  resize(rows, columns);
}

void TerminalModel::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  cells_.assign(static_cast<std::size_t>(rows * columns), ModelCell{});
  cursor_ = Cursor{};
}

const ModelCell& TerminalModel::at(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw ModelError("no cell at " + std::to_string(row) + "," + std::to_string(column));
  }
  // Rows and columns count from 1: on 80 columns, row 2, column 3 is index 82.
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

ModelCell& TerminalModel::cell(int row, int column) {
  return const_cast<ModelCell&>(std::as_const(*this).at(row, column));
}

bool TerminalModel::allKnown() const noexcept {
  return std::all_of(cells_.begin(), cells_.end(), [](const ModelCell& c) { return c.known; });
}

// The parser state lives in members, so a sequence may be split between two calls at any byte.
void TerminalModel::feed(std::string_view bytes) {
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::ground:
        ground(value);
        break;
      case State::escape:
        escape(value);
        break;
      case State::charset:
        charset(value);
        break;
      case State::csi:
        csi(value);
        break;
      case State::deviceString:
        // It ends with ST, ESC backslash.
        if (value == '\\' && stringEscape_) state_ = State::ground;
        // True only for the byte after an ESC, so a backslash elsewhere in the string does not end
        // it.
        stringEscape_ = value == kEscape;
        break;
    }
  }
}

void TerminalModel::ground(unsigned char byte) {
  if (utf8Remaining_ > 0) {
    if ((byte & 0xc0) != 0x80) throw ModelError("broken UTF-8 sequence");
    // Each continuation byte adds six bits: e2 96 92 starts as 2, becomes 0x96 and then 0x2592,
    // printed with length 3.
    utf8Character_ = (utf8Character_ << 6) | (byte & 0x3fu);
    if (--utf8Remaining_ == 0) print(utf8Character_, utf8Length_);
    return;
  }
  if (byte >= 0x20 && byte < 0x7f) {
    print(byte, 1);
    return;
  }
  if (byte >= 0x80) {
    if (!traits_.utf8) throw ModelError("a byte above 127 outside UTF-8");
    if ((byte & 0xe0) == 0xc0) {
      utf8Remaining_ = 1;
      utf8Character_ = byte & 0x1fu;
    } else if ((byte & 0xf0) == 0xe0) {
      utf8Remaining_ = 2;
      utf8Character_ = byte & 0x0fu;
    } else {
      throw ModelError("a UTF-8 lead byte the pictures never use");
    }
    utf8Length_ = utf8Remaining_ + 1;
    return;
  }
  // REP counts as right after a glyph only if its own ESC follows the glyph directly. print() sets
  // lastGlyphValid_, and the next control byte hands it on and clears it, so with an SGR between
  // glyph and REP the second ESC finds it false and repeat() throws.
  repeatable_ = byte == kEscape && lastGlyphValid_;
  lastGlyphValid_ = false;
  switch (byte) {
    case kEscape:
      state_ = State::escape;
      return;
    case '\r':
      cursor_.column = 1;
      cursor_.columnKnown = true;
      cursor_.wrapPending = false;
      return;
    case '\n':
      lineFeed();
      return;
    case '\b':
      moveColumn(-1, true);
      return;
    default:
      throw ModelError("control byte " + std::to_string(byte));
  }
}

void TerminalModel::escape(unsigned char byte) {
  state_ = State::ground;
  switch (byte) {
    case '[':
      parameters_.clear();
      state_ = State::csi;
      return;
    case '(':
      state_ = State::charset;
      return;
    case 'P':  // a device control string, such as a question: it shows nothing
      state_ = State::deviceString;
      return;
    case 'M':  // reverse index
      if (cursor_.rowKnown && cursor_.row == 1) throw ModelError("reverse index scrolls");
      moveRow(-1, true);
      return;
    case 'D':  // index
      lineFeed();
      return;
    case 'E':  // next line
      lineFeed();
      // Comes after lineFeed(), which marks the column unknown if a wrap was pending.
      cursor_.column = 1;
      cursor_.columnKnown = true;
      return;
    default:
      throw ModelError(std::string("ESC ") + static_cast<char>(byte));
  }
}

void TerminalModel::charset(unsigned char byte) {
  state_ = State::ground;
  if (byte == '0') {
    lineDrawingSet_ = true;
  } else if (byte == 'B') {
    lineDrawingSet_ = false;
  } else {
    throw ModelError(std::string("ESC ( ") + static_cast<char>(byte));
  }
}

void TerminalModel::csi(unsigned char byte) {
  if (byte >= 0x30 && byte <= 0x3f) {
    parameters_ += static_cast<char>(byte);
    return;
  }
  state_ = State::ground;
  if (byte < 0x40 || byte > 0x7e) throw ModelError("CSI with an intermediate byte");
  dispatch(static_cast<char>(byte));
}

void TerminalModel::dispatch(char final) {
  // Questions, whose answers come back as input: the screen stays as it is.
  if ((final == 'n' && parameters_ == "6") ||
      (final == 'c' && (parameters_.empty() || parameters_ == ">"))) {
    return;
  }
  if (!parameters_.empty() && parameters_[0] == '?') {
    privateModes(final, parameterValues(std::string_view(parameters_).substr(1)));
    return;
  }
  const std::vector<int> values = parameterValues(parameters_);
  const int count = countOf(values);
  const auto second = [&values] { return values.size() < 2 || values[1] == 0 ? 1 : values[1]; };
  switch (final) {
    case 'm':
      selectGraphicRendition(values);
      return;
    case 'b':
      repeat(count);
      return;
    case 'H':
    case 'f':
      cursor_ = Cursor{std::min(count, rows_), std::min(second(), columns_), true, true, false};
      return;
    case 'G':
    case '`':
      if (!traits_.columnAddress) throw ModelError("CHA on a terminal without it");
      moveColumn(count, false);
      return;
    case 'd':
      if (!traits_.rowAddress) throw ModelError("VPA on a terminal without it");
      moveRow(count, false);
      return;
    case 'A':
      moveRow(-count, true);
      return;
    case 'B':
      moveRow(count, true);
      return;
    case 'C':
      moveColumn(count, true);
      return;
    case 'D':
      moveColumn(-count, true);
      return;
    case 'E':
    case 'F':
      if (!traits_.lineMotions) throw ModelError("CNL or CPL on a terminal without them");
      moveRow(final == 'E' ? count : -count, true);
      cursor_.column = 1;
      cursor_.columnKnown = true;
      return;
    case 'X':
      if (!traits_.eraseCharacters) throw ModelError("ECH on a terminal without it");
      needCursor("ECH");
      // Stops at the line's end: 10 characters from column 78 of 80 erase 78 to 80.
      eraseCells(cursor_.row, cursor_.column, std::min(columns_, cursor_.column + count - 1));
      return;
    case 'K': {
      needCursor("EL");
      // Read from values, not count, because 0 is a mode of its own here.
      const int mode = values[0];
      if (mode > 2) throw ModelError("EL " + std::to_string(mode));
      eraseCells(cursor_.row, mode == 0 ? cursor_.column : 1,
                 mode == 1 ? cursor_.column : columns_);
      return;
    }
    case 'J': {
      const int mode = values[0];
      if (mode > 2) throw ModelError("ED " + std::to_string(mode));
      if (mode != 2) needCursor("ED");
      const int firstRow = mode == 0 ? cursor_.row : 1;
      const int lastRow = mode == 1 ? cursor_.row : rows_;
      for (int row = firstRow; row <= lastRow; ++row) {
        // Only the cursor's row is erased in part. Mode 0 at row 3, column 10 of 25 by 80 clears
        // columns 10 to 80 there and rows 4 to 25 whole; mode 2 ignores the cursor, whose row may
        // be unknown.
        const bool cursorRow = mode != 2 && row == cursor_.row;
        eraseCells(row, cursorRow && mode == 0 ? cursor_.column : 1,
                   cursorRow && mode == 1 ? cursor_.column : columns_);
      }
      return;
    }
    default:
      throw ModelError(std::string("CSI ") + parameters_ + final);
  }
}

void TerminalModel::privateModes(char final, const std::vector<int>& values) {
  if (final != 'h' && final != 'l') throw ModelError("CSI ? ... " + std::string(1, final));
  const bool set = final == 'h';
  for (const int mode : values) {
    switch (mode) {
      case 7:
        autowrap_ = set;
        break;
      case 25:
        cursorHidden_ = !set;
        break;
      case 1002:
        reportsDrags_ = set;
        break;
      case 1006:
        sgrReports_ = set;
        break;
      case 1049:
        // Not every terminal clears the alternate screen, nor has one.
        alternateScreen_ = set;
        resize(rows_, columns_);
        break;
      default:
        throw ModelError("private mode " + std::to_string(mode));
    }
  }
}

void TerminalModel::selectGraphicRendition(const std::vector<int>& values) {
  // Only 0 can make an unknown pen known: a single colour or bold leaves the other attributes
  // open. The flag is stored once the whole list has been read.
  bool known = penKnown_;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int value = values[i];
    if (value == 0) {
      pen_ = Attributes{};
      known = true;
    } else if (value == 1 || value == 22) {
      pen_.bold = value == 1;
    } else if (value == 5 || value == 25) {
      pen_.blink = value == 5;
    } else if (value >= 30 && value <= 37) {
      pen_.foreground = indexed(value - 30);
    } else if (value >= 90 && value <= 97) {
      pen_.foreground = indexed(value - 90 + 8);
    } else if (value == 39) {
      pen_.foreground = Colour{};
    } else if (value >= 40 && value <= 47) {
      pen_.background = indexed(value - 40);
    } else if (value >= 100 && value <= 107) {
      pen_.background = indexed(value - 100 + 8);
    } else if (value == 49) {
      pen_.background = Colour{};
    } else if (value == 38 || value == 48) {
      Colour& layer = value == 38 ? pen_.foreground : pen_.background;
      // Compares equal to the short form: 38;5;12 and 94 both give index 12. Advancing i by 2
      // skips the operands, which would otherwise be read as codes, 5 as blink.
      if (i + 2 < values.size() && values[i + 1] == 5 && values[i + 2] <= 255) {
        layer = indexed(values[i + 2]);
        i += 2;
      } else if (i + 4 < values.size() && values[i + 1] == 2) {
        const auto channel = [&values](std::size_t at) {
          if (values[at] > 255) throw ModelError("RGB channel above 255");
          return static_cast<std::uint32_t>(values[at]);
        };
        layer = {Colour::Kind::rgb, channel(i + 2) << 16 | channel(i + 3) << 8 | channel(i + 4)};
        i += 4;
      } else {
        throw ModelError("bad extended colour in SGR");
      }
    } else {
      throw ModelError("SGR " + std::to_string(value));
    }
  }
  penKnown_ = known;
}

void TerminalModel::print(char32_t character, int encodedLength) {
  ModelCell written;
  // A glyph written with an unknown pen leaves its cell unknown, since its colours cannot be told.
  written.known = penKnown_;
  written.glyph = character;
  written.lineDrawing = lineDrawingSet_;
  written.attributes = pen_;
  place(written);
  lastGlyph_ = written;
  lastGlyphLength_ = encodedLength;
  lastGlyphValid_ = true;
}

void TerminalModel::place(const ModelCell& written) {
  // The wrap happens only when the next glyph arrives: after column 80 of row 3, it lands on 4,1.
  // The row cannot pass the bottom, because a wrap is never pending there: the last cell throws
  // below while wrapping is on.
  if (cursor_.wrapPending) {
    cursor_.row += 1;
    cursor_.column = 1;
    cursor_.wrapPending = false;
  }
  needCursor("a glyph");
  if (autowrap_ && cursor_.row == rows_ && cursor_.column == columns_) {
    throw ModelError("the last cell written with wrapping on, which some terminals scroll");
  }
  cell(cursor_.row, cursor_.column) = written;
  // With wrapping off the cursor stays in the last column, and a further glyph overwrites that
  // cell.
  if (cursor_.column < columns_) {
    ++cursor_.column;
  } else if (autowrap_ && traits_.wrapKnown) {
    cursor_.wrapPending = true;
  } else if (autowrap_) {
    // The terminal may or may not have moved to the next line, so no glyph can follow until
    // absolute motions settle both row and column.
    cursor_.rowKnown = false;
    cursor_.columnKnown = false;
  }
}

void TerminalModel::repeat(int count) {
  using Repeat = TerminalTraits::Repeat;
  if (traits_.repeat == Repeat::none) throw ModelError("REP on a terminal without it");
  // ECMA-48 leaves REP undefined after anything but a graphic character.
  if (!repeatable_) throw ModelError("REP not right after a glyph");
  if (traits_.repeat == Repeat::singleByte && lastGlyphLength_ > 1) {
    throw ModelError("REP of a multibyte glyph");
  }
  // These come on top of the glyph already printed: x and then REP 4 show five. Using place() and
  // not print() leaves lastGlyphValid_ false, so a second REP straight after throws.
  for (int i = 0; i < count; ++i) place(lastGlyph_);
}

void TerminalModel::lineFeed() {
  if (cursor_.rowKnown && cursor_.row == rows_) throw ModelError("a line feed scrolls");
  moveRow(1, true);
}

// From the last column with a wrap pending, terminals disagree about relative moves.
void TerminalModel::moveColumn(int column, bool relative) {
  if (relative && cursor_.wrapPending) cursor_.columnKnown = false;
  cursor_.wrapPending = false;
  // An unknown column stays unknown through a relative move, so the clamped number means nothing
  // until an absolute one.
  cursor_.column = std::clamp(relative ? cursor_.column + column : column, 1, columns_);
  if (!relative) cursor_.columnKnown = true;
}

void TerminalModel::moveRow(int row, bool relative) {
  // Unlike in moveColumn(), even an absolute move loses the column here, because it does not set
  // one.
  if (cursor_.wrapPending) cursor_.columnKnown = false;
  cursor_.wrapPending = false;
  cursor_.row = std::clamp(relative ? cursor_.row + row : row, 1, rows_);
  if (!relative) cursor_.rowKnown = true;
}

void TerminalModel::eraseCells(int row, int fromColumn, int toColumn) {
  ModelCell erased;
  // Where erasing takes the pen's background, an unknown pen leaves unknown cells; otherwise the
  // result is the default background whatever the pen.
  erased.known = penKnown_ || !traits_.erasesInBackground;
  if (traits_.erasesInBackground) erased.attributes.background = pen_.background;
  for (int column = fromColumn; column <= toColumn; ++column) cell(row, column) = erased;
  // Some terminals hold a pending wrap past the last column, where there is no cell to erase.
  if (cursor_.wrapPending && row == cursor_.row && fromColumn == cursor_.column) {
    cell(row, fromColumn).known = false;
  }
}

void TerminalModel::needCursor(const char* what) const {
  if (!cursor_.known()) throw ModelError(std::string(what) + " at an unknown place");
}

}  // namespace torvik::testing
