#pragma once

// The byte floor of a terminal paint: the fewest bytes that turn the picture a terminal
// shows into the next one, over the vocabulary a renderer may use: cursor motions (CUP,
// CHA, VPA, CUU/CUD/CUF/CUB, CNL/CPL, CR, LF, BS, RI), the shortest SGR for every colour
// change, the glyphs in their encoding and character set, ECH, EL (0, 1 and 2) and ED (0,
// 1 and 2) in the current background, and REP right after a glyph, each only where the
// terminal has it.
//
// The search writes the cells in reading order: every cell is final once the search has
// moved past it, apart from erases, which may reach ahead within their line (at most one
// such range at a time) or, for ED, to the end of the screen, and back over blanks for EL 1
// and 2 and ED 1. Where what the terminal shows is unknown, the search also tries a clear and
// then two passes, one over the picture's area and one over
// the rest. Other orders that save colour changes are outside it.

#include <string>
#include <vector>

#include "support/terminal_model.hpp"

namespace torvik::testing {

// The part of the terminal the picture covers, from the top left.
struct Area {
  int rows;
  int columns;
  bool holds(int cell, int terminalColumns) const {
    return cell / terminalColumns < rows && cell % terminalColumns < columns;
  }
};

// Every cell of the model, row by row.
std::vector<ModelCell> cellsOf(const TerminalModel& model);

// The fewest bytes that take a terminal from `before` to what `after` shows, with the mode
// changes between them, within the vocabulary of the model's traits.
std::string floorOf(const TerminalModel& before, const TerminalModel& after, Area picture);

}  // namespace torvik::testing
