#pragma once

#include <string_view>

namespace torvik::terminal {

// What the environment says about the terminal; an unset variable is the empty view.
struct TerminalEnvironment {
  std::string_view term;
  std::string_view colorTerm;
  std::string_view lcAll;
  std::string_view lcCtype;
  std::string_view lang;
  std::string_view noColor;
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
};

TerminalProfile describeTerminal(const TerminalEnvironment& environment);

}  // namespace torvik::terminal
