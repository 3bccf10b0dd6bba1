#pragma once

#include <span>
#include <string_view>

namespace torvik::terminal {

// What the terminfo database holds for the terminal that TERM names; all false when it has no
// entry for it.
struct TerminfoEntry {
  bool found = false;
  bool backColourErase = false;  // bce
  int colours = -1;              // colors; -1 where the entry does not say
  bool eraseCharacters = false;  // ech
  bool columnAddress = false;    // hpa
  bool rowAddress = false;       // vpa
  bool autoMargins = false;      // am
  bool newlineGlitch = false;    // xenl: after the last column the cursor waits to wrap
};

// What the environment says about the terminal; an unset variable is the empty view.
struct TerminalEnvironment {
  std::string_view term;
  std::string_view colorTerm;
  std::string_view lcAll;
  std::string_view lcCtype;
  std::string_view lang;
  std::string_view noColor;
  TerminfoEntry terminfo{};
};

// How the terminal is told a colour.
enum class ColourMode {
  none,        // no colour sequences at all, and no bold standing in for one
  eight,       // SGR 30..37 and 40..47, bold for the bright foregrounds
  sixteen,     // the bright foregrounds as SGR 90..97
  cube256,     // the nearest entry of the 256-colour cube
  trueColour,  // the exact RGB value
};

// Which glyphs the terminal repeats with REP (CSI n b).
enum class Repetition { none, singleByte, any };

struct TerminalProfile {
  bool placesCursor = true;  // false for a terminal that cannot move its cursor
  bool utf8 = true;          // characters travel as UTF-8 both ways
  ColourMode colours = ColourMode::sixteen;
  bool erasesInBackground = false;  // ECH, EL and ED fill with the current background
  Repetition repeats = Repetition::none;
  bool columnAddress = true;          // CHA, and CNL and CPL
  bool rowAddress = true;             // VPA
  bool eraseCharacters = true;        // ECH, where erasing in the background is known
  bool lineDrawing = true;            // outside UTF-8 the shade from the DEC set, else ASCII only
  bool wrapsAfterLastColumn = false;  // a glyph after the last column starts the next row
  // Every cell goes on the terminal's own background for now: until it is known whether an
  // erase fills with the picture's background, painting that cell by cell costs a kilobyte.
  bool backgroundDeferred = false;
  // TERM names one of GNU screen's own entries, which screen picks by what the terminal it
  // runs in has.
  bool screenEntry = false;
};

TerminalProfile describeTerminal(const TerminalEnvironment& environment);

// The terminals that are known by the numbers of their secondary device attributes.
enum class TerminalKind { unknown, xterm, gnuScreen, tmux };
TerminalKind terminalKindOf(std::span<const int> attributes) noexcept;

// `profile` for a terminal of `kind`: what a known terminal does stands over what the TERM it
// runs under claims. An unknown one changes nothing.
TerminalProfile identifiedProfile(TerminalProfile profile, TerminalKind kind);

}  // namespace torvik::terminal
