#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torvik::testing {

// A colour as a terminal holds it: its own default, an entry of its palette (0..15 the
// sixteen named colours, up to 255 the extended ones), or an exact RGB value.
struct Colour {
  enum class Kind : std::uint8_t { terminalDefault, indexed, rgb };
  Kind kind = Kind::terminalDefault;
  std::uint32_t value = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Attributes {
  Colour foreground;
  Colour background;
  bool bold = false;
  bool blink = false;
  friend bool operator==(const Attributes&, const Attributes&) = default;
};

struct ModelCell {
  bool known = false;     // false until the bytes decide what the cell shows
  char32_t glyph = U' ';  // for a line-drawing cell, the byte that chose it
  // Written with the DEC special graphics set in G0: tmux marks even the glyphs that the
  // set leaves alone.
  bool lineDrawing = false;
  Attributes attributes;

  bool blank() const noexcept { return !lineDrawing && (glyph == U' ' || glyph == U'\u00A0'); }
  // What the eye sees is the same: a blank shows only its background.
  bool looksLike(const ModelCell& other) const noexcept;
};

// What the modelled terminal does with the operations that differ between terminals.
struct TerminalTraits {
  enum class Repeat : std::uint8_t { none, singleByte, any };
  bool utf8 = true;
  bool erasesInBackground = true;  // ECH, EL and ED fill with the current background
  Repeat repeat = Repeat::any;     // which glyphs REP repeats
  // Beyond a VT100's vocabulary:
  bool columnAddress = true;    // CHA and HPA
  bool rowAddress = true;       // VPA
  bool lineMotions = true;      // CNL and CPL
  bool eraseCharacters = true;  // ECH
  // The wrap rules (terminfo am and xenl) are known: after a glyph in the last column the
  // cursor waits there, and the next glyph goes to the start of the next row. Without them
  // the cursor's place is unknown after the last column.
  bool wrapKnown = true;
};

class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A strict model of a terminal's screen: it knows only what the bytes fed to it decide, and
// throws ModelError for any byte outside the vocabulary of a picture (an unknown sequence, a
// write at an unknown place, a REP that does not follow a glyph, a scroll). Where terminals
// disagree (after the last column, the alternate screen's first content) it forgets.
class TerminalModel {
 public:
  struct Cursor {
    int row = 1;
    int column = 1;
    bool rowKnown = false;
    bool columnKnown = false;
    bool wrapPending = false;  // a glyph went into the last column; the next one wraps
    bool known() const noexcept { return rowKnown && columnKnown; }
  };

  TerminalModel(int rows, int columns, TerminalTraits traits);

  void feed(std::string_view bytes);

  // The terminal got a new size: what it shows, and where its cursor is, are unknown.
  void resize(int rows, int columns);

  int rows() const noexcept { return rows_; }
  int columns() const noexcept { return columns_; }
  const TerminalTraits& traits() const noexcept { return traits_; }
  const ModelCell& at(int row, int column) const;
  bool allKnown() const noexcept;

  const Cursor& cursor() const noexcept { return cursor_; }
  bool penKnown() const noexcept { return penKnown_; }
  const Attributes& pen() const noexcept { return pen_; }
  bool lineDrawingSet() const noexcept { return lineDrawingSet_; }
  bool alternateScreen() const noexcept { return alternateScreen_; }
  bool cursorHidden() const noexcept { return cursorHidden_; }
  bool autowrap() const noexcept { return autowrap_; }
  // Mouse reports of presses and drags (mode 1002), and their SGR form (mode 1006).
  bool reportsDrags() const noexcept { return reportsDrags_; }
  bool sgrReports() const noexcept { return sgrReports_; }

 private:
  enum class State { ground, escape, charset, csi, deviceString };

  void ground(unsigned char byte);
  void escape(unsigned char byte);
  void charset(unsigned char byte);
  void csi(unsigned char byte);
  void dispatch(char final);
  void privateModes(char final, const std::vector<int>& values);
  void selectGraphicRendition(const std::vector<int>& values);
  void print(char32_t character, int encodedLength);
  void place(const ModelCell& written);
  void repeat(int count);
  void lineFeed();
  void moveColumn(int column, bool relative);
  void moveRow(int row, bool relative);
  void eraseCells(int row, int fromColumn, int toColumn);
  void needCursor(const char* what) const;
  ModelCell& cell(int row, int column);

  int rows_;
  int columns_;
  TerminalTraits traits_;
  std::vector<ModelCell> cells_;
  Cursor cursor_{};
  Attributes pen_{};
  bool penKnown_ = false;
  bool lineDrawingSet_ = false;
  bool alternateScreen_ = false;
  bool cursorHidden_ = false;
  bool autowrap_ = true;
  bool reportsDrags_ = false;
  bool sgrReports_ = false;
  State state_ = State::ground;
  bool stringEscape_ = false;
  std::string parameters_;
  char32_t utf8Character_ = 0;
  int utf8Remaining_ = 0;
  int utf8Length_ = 0;
  bool lastGlyphValid_ = false;
  bool repeatable_ = false;  // the sequence being read follows a glyph
  ModelCell lastGlyph_{};
  int lastGlyphLength_ = 0;
};

}  // namespace torvik::testing
