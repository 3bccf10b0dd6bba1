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
};

struct TerminalProfile {
  bool placesCursor = true;    // false for a terminal that cannot move its cursor
  bool utf8 = true;            // characters travel as UTF-8 both ways
  bool sixteenColours = true;  // bright colours have their own numbers; else bold brightens
};

TerminalProfile describeTerminal(const TerminalEnvironment& environment);

// The terminal's colour number 0..7 for the PC colour 0..15 (its low three bits, reordered).
int terminalColour(int pcColour);

}  // namespace torvik::terminal
