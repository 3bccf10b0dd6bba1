/*
 * Searches for a short byte sequence that takes a terminal model from one state to a picture; its
 * length is the floor that painting is measured against. The helpers at the top spell single
 * motions, colour changes and characters as briefly as they can. FloorSearch joins them in a
 * shortest-path search that goes through the cells in reading order and keeps, for each cell, the
 * states in which it can be reached. floorOf sends the mode changes first, runs the search on the
 * resulting model and, where content is unknown, also tries clearing first.
 */
#include "support/paint_floor.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <queue>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "support/terminal_model.hpp"

namespace torvik::testing {
namespace {

using Repeat = TerminalTraits::Repeat;

std::string number(int value) {
  return std::to_string(value);
}

// CSI with one count, left out when it is 1.
std::string counted(int count, char final) {
  return "\x1b[" + (count == 1 ? std::string() : number(count)) + final;
}

// An empty `best` means that there is none yet, so an empty candidate would lose to whatever came
// after it. On equal length the earlier one stays.
void keepShorter(std::string& best, const std::string& candidate) {
  if (best.empty() || candidate.size() < best.size()) best = candidate;
}

// Parameters equal to 1 are left out: row 1, column 1 is ESC [H, row 3, column 1 is ESC [3H, and
// row 1, column 5 is ESC [;5H.
std::string cursorPosition(int row, int column) {
  return "\x1b[" + (row == 1 ? std::string() : number(row)) +
         (column == 1 ? std::string() : ";" + number(column)) + "H";
}

std::string vertical(int from, int to, const TerminalTraits& traits) {
  if (from == to) return {};
  std::string best = to > from ? counted(to - from, 'B') : counted(from - to, 'A');
  if (traits.rowAddress) keepShorter(best, to == 1 ? "\x1b[d" : "\x1b[" + number(to) + "d");
  if (to > from) {
    // One byte a row, so two rows down cost 2 bytes against 4 for ESC [2B; from four rows on the
    // counted form is no longer. It relies on a line feed that keeps the column.
    keepShorter(best, std::string(static_cast<std::size_t>(to - from), '\n'));
  } else if (from - to == 1) {
    keepShorter(best, "\x1bM");
  }
  return best;
}

std::string horizontal(int from, int to, const TerminalTraits& traits) {
  if (from == to) return {};
  // Column 1 is handled apart, because a count of 0 would be taken by terminals as 1. From column
  // 10 to 3 this first try costs 5 bytes, and ESC [3G or ESC [7D costs 4.
  std::string best = to == 1 ? "\r" : "\r" + counted(to - 1, 'C');
  if (traits.columnAddress) keepShorter(best, counted(to, 'G'));
  if (to > from) keepShorter(best, counted(to - from, 'C'));
  if (to < from) {
    keepShorter(best, std::string(static_cast<std::size_t>(from - to), '\b'));
    keepShorter(best, counted(from - to, 'D'));
  }
  return best;
}

// Goes to the start of another line and then right: from row 2 to row 4, column 3, it gives ESC
// [2E ESC [2C. The rows must differ, as there is no count for staying on the line.
std::string lineStartThen(int from, int to, int column) {
  std::string motion = counted(to > from ? to - from : from - to, to > from ? 'E' : 'F');
  return column == 1 ? motion : motion + counted(column - 1, 'C');
}

// From a known cell.
std::string motion(int fromRow, int fromColumn, int row, int column, const TerminalTraits& traits) {
  std::string best = cursorPosition(row, column);
  // For a move to the same cell both parts are empty, and so is the result. The line motions below
  // are then not tried, so the empty string is not replaced.
  keepShorter(best, vertical(fromRow, row, traits) + horizontal(fromColumn, column, traits));
  if (row != fromRow && traits.lineMotions) {
    keepShorter(best, lineStartThen(fromRow, row, column));
  }
  return best;
}

// From the last column of `fromRow` with a wrap pending, where terminals agree only on
// moves that set the column.
std::string motionAfterWrap(int fromRow, int row, int column, const TerminalTraits& traits) {
  std::string best = cursorPosition(row, column);
  std::string returned(1, '\r');
  returned += vertical(fromRow, row, traits);
  // The carriage return has put the cursor in column 1, whatever the pending wrap did, so the
  // motion along the line is counted from there.
  returned += horizontal(1, column, traits);
  keepShorter(best, returned);
  if (traits.columnAddress)
    keepShorter(best, counted(column, 'G') + vertical(fromRow, row, traits));
  if (row != fromRow && traits.lineMotions) {
    keepShorter(best, lineStartThen(fromRow, row, column));
  }
  return best;
}

void appendColour(std::vector<std::string>& parameters, const Colour& colour, bool background) {
  const int base = background ? 40 : 30;
  switch (colour.kind) {
    case Colour::Kind::terminalDefault:
      parameters.push_back(number(base + 9));
      return;
    case Colour::Kind::indexed: {
      const auto index = static_cast<int>(colour.value);
      if (index < 8) {
        parameters.push_back(number(base + index));
      } else if (index < 16) {
        // The bright colours have codes of their own: index 9 is 30 + 60 + 9 - 8 = 91 as a
        // foreground and 101 as a background.
        parameters.push_back(number(base + 60 + index - 8));
      } else {
        parameters.push_back(number(base + 8) + ";5;" + number(index));
      }
      return;
    }
    case Colour::Kind::rgb:
      // The value holds red, green and blue from the high byte down, so 0xff8000 becomes
      // 38;2;255;128;0.
      parameters.push_back(number(base + 8) + ";2;" + number(int(colour.value >> 16)) + ";" +
                           number(int((colour.value >> 8) & 0xff)) + ";" +
                           number(int(colour.value & 0xff)));
      return;
  }
}

// The shortest SGR from `from` (not known when null) to `to`: the changes alone, or a reset
// (an empty first parameter) and whatever differs from the defaults.
std::string sgr(const Attributes* from, const Attributes& to) {
  std::vector<std::string> scratch;
  if (to.foreground != Colour{}) appendColour(scratch, to.foreground, false);
  if (to.bold) scratch.push_back("1");
  if (to.blink) scratch.push_back("5");
  if (to.background != Colour{}) appendColour(scratch, to.background, true);
  std::string best = "\x1b[";
  // Each parameter brings its own semicolon, which leaves the first one empty. From bold red to
  // bold green this form is ESC [;32;1m, 8 bytes, and the change alone is ESC [32m, 5 bytes; from
  // bold to plain the reset ESC [m beats ESC [22m.
  for (const std::string& parameter : scratch) best += ";" + parameter;
  best += "m";
  if (scratch.empty()) best = "\x1b[m";
  if (from == nullptr) return best;
  std::vector<std::string> changes;
  if (to.bold != from->bold) changes.push_back(to.bold ? "1" : "22");
  if (to.blink != from->blink) changes.push_back(to.blink ? "5" : "25");
  if (to.foreground != from->foreground) appendColour(changes, to.foreground, false);
  if (to.background != from->background) appendColour(changes, to.background, true);
  // Equal attributes need no bytes; without this return an empty list would become ESC [m, which
  // is a reset.
  if (changes.empty()) return {};
  std::string incremental = "\x1b[";
  for (std::size_t i = 0; i < changes.size(); ++i) incremental += (i ? ";" : "") + changes[i];
  incremental += "m";
  keepShorter(best, incremental);
  return best;
}

// Writes one to three bytes, which covers characters up to U+FFFF: U+2500 becomes e2 94 80.
std::string utf8(char32_t character) {
  std::string text;
  if (character < 0x80) {
    text += static_cast<char>(character);
  } else if (character < 0x800) {
    text += static_cast<char>(0xc0 | (character >> 6));
    text += static_cast<char>(0x80 | (character & 0x3f));
  } else {
    text += static_cast<char>(0xe0 | (character >> 12));
    text += static_cast<char>(0x80 | ((character >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (character & 0x3f));
  }
  return text;
}

// One search from a terminal state to a picture.
class FloorSearch {
 public:
  // Both arguments are kept by reference and must outlive the search. The target holds one cell
  // for each cell of the terminal, in the order that cellsOf gives.
  FloorSearch(const TerminalModel& before, const std::vector<ModelCell>& target);
  std::string cheapest();

 private:
  // In afterWrap the state's cell is the first of the next line while the cursor still stands in
  // the last column of the line before. In unknownPlace the cell only tells how far the picture is
  // done.
  enum Mode : std::uint32_t { atCell = 0, afterWrap = 1, unknownPlace = 2 };
  // What sets two ways of reaching the same cell apart: states with equal fields can be continued
  // alike, so only the cheapest of them is kept. The erase fields describe what the screen shows
  // from the cell onwards, in place of the old picture.
  struct State {
    std::uint32_t mode = atCell;
    std::uint32_t pen = 0;  // index in pens_, 0 for a pen not known
    std::uint32_t lineDrawing = 0;
    std::uint32_t repeatable = 0;
    std::uint32_t screenErase = 0;   // background index + 1 of an ED still ahead, or 0
    std::uint32_t lineEraseEnd = 0;  // column after an erase ahead in the line, or 0
    std::uint32_t lineErase = 0;     // its background index
    std::uint32_t key() const {
      // The fields take 2, 6, 1, 1, 4, 9 and 4 bits from the lowest up, and `of` must take them
      // apart in the same way. The widths limit the search: pen indices to 63, and lineEraseEnd,
      // which can be the column count plus 1, to 511.
      return mode | pen << 2 | lineDrawing << 8 | repeatable << 9 | screenErase << 10 |
             lineEraseEnd << 14 | lineErase << 23;
    }
    static State of(std::uint32_t key) {
      return {key & 3,        key >> 2 & 63,   key >> 8 & 1,  key >> 9 & 1,
              key >> 10 & 15, key >> 14 & 511, key >> 23 & 15};
    }
  };
  struct Entry {
    int cost = 0;  // bytes from the start
    // With previousKey this links back to the state that the step came from; seed puts -2 here to
    // mark a start.
    int previousCell = -1;
    std::uint32_t previousKey = 0;
    std::string bytes;
    bool settled = false;
  };

  void offer(int cell, State state, int cost, int fromCell, std::uint32_t fromKey,
             std::string_view bytes);
  void seed();
  void expand(int cell, const State& state, int cost);
  bool blankIn(int cell, std::uint32_t background) const;
  bool shownRight(int cell, const State& state) const;
  int firstWrong(int cell, const State& state) const;
  const std::string& moveBytes(int cell, const State& state, int to);
  bool writable(int cell, const State& state) const;
  int eraseBackground(const State& state) const;

  const TerminalModel& before_;
  const std::vector<ModelCell>& target_;
  int rows_;
  int columns_;
  int cells_;
  TerminalTraits traits_;
  std::vector<Attributes> pens_;  // [0] unused: the pen not known
  std::vector<Colour> backgrounds_;
  // For each pen, the index in backgrounds_ of its background, which is what an erase with that
  // pen leaves.
  std::vector<std::uint32_t> penBackground_;
  std::vector<int> wrongBefore_;                // first cell from here the old picture gets wrong
  std::vector<std::vector<int>> notBlankFrom_;  // per background: first cell that is no such blank
  std::vector<std::vector<char>> blankUpTo_;    // per background: all cells before are such blanks
  bool anyLineDrawing_ = false;
  std::vector<std::vector<std::string>> sgr_;  // [from pen][to pen]
  // Motions already worked out, by mode, cell and destination. References to the strings stay
  // valid as the map grows, so moveBytes can return them.
  std::unordered_map<std::uint64_t, std::string> moves_;
  // One map of states for each cell and one more at the end, for the finished picture.
  std::vector<std::unordered_map<std::uint32_t, Entry>> entries_;
  // Cheapest first, and only for the cell being worked on.
  std::priority_queue<std::pair<int, std::uint32_t>, std::vector<std::pair<int, std::uint32_t>>,
                      std::greater<>>
      queue_;
};

FloorSearch::FloorSearch(const TerminalModel& before, const std::vector<ModelCell>& target)
    : before_(before),
      target_(target),
      rows_(before.rows()),
      columns_(before.columns()),
      cells_(before.rows() * before.columns()),
      traits_(before.traits()) {
  std::vector<Attributes> looks{Attributes{}};
  // The terminal's default must come first and stay there, since eraseBackground gives index 0 for
  // it; `unique` keeps the first of equal values in place.
  std::vector<Colour> backgrounds{Colour{}};
  for (const ModelCell& cell : target_) {
    anyLineDrawing_ = anyLineDrawing_ || cell.lineDrawing;
    // A blank shows its background only, so it adds no look of its own and the number of pens
    // stays smaller.
    if (!cell.blank())
      looks.push_back(
          {cell.attributes.foreground, {}, cell.attributes.bold, cell.attributes.blink});
    backgrounds.push_back(cell.attributes.background);
  }
  // The pen that the terminal starts with has to be among the pens, or seed could not find its
  // index.
  if (before_.penKnown()) {
    looks.push_back({before_.pen().foreground, {}, before_.pen().bold, before_.pen().blink});
    backgrounds.push_back(before_.pen().background);
  }
  const auto unique = [](auto& values) {
    std::vector<std::decay_t<decltype(values[0])>> kept;
    for (const auto& value : values) {
      if (std::find(kept.begin(), kept.end(), value) == kept.end()) kept.push_back(value);
    }
    values = kept;
  };
  unique(looks);
  unique(backgrounds);
  backgrounds_ = backgrounds;
  pens_.push_back({});
  penBackground_.push_back(0);
  for (const Attributes& look : looks) {
    // Each look is paired with each background: 3 looks and 2 backgrounds make 6 pens, at indices
    // 1 to 6.
    for (std::uint32_t b = 0; b < backgrounds_.size(); ++b) {
      Attributes pen = look;
      pen.background = backgrounds_[b];
      pens_.push_back(pen);
      penBackground_.push_back(b);
    }
  }
  // These limits follow from State::key: a pen has six bits, and a background index plus 1 has
  // four.
  if (pens_.size() > 63 || backgrounds_.size() > 14) throw testing::ModelError("too many colours");

  // Filled from the end, so that each place can take over its neighbour's answer. With 6 cells of
  // which 2 and 4 are wrong it holds 2, 2, 2, 4, 4, 6, 6, where 6 means that nothing more is
  // wrong.
  wrongBefore_.assign(static_cast<std::size_t>(cells_) + 1, cells_);
  for (int cell = cells_ - 1; cell >= 0; --cell) {
    const ModelCell& shown = before_.at(cell / columns_ + 1, cell % columns_ + 1);
    const bool right = shown.looksLike(target_[static_cast<std::size_t>(cell)]);
    wrongBefore_[static_cast<std::size_t>(cell)] =
        right ? wrongBefore_[static_cast<std::size_t>(cell) + 1] : cell;
  }
  for (std::uint32_t b = 0; b < backgrounds_.size(); ++b) {
    std::vector<int> from(static_cast<std::size_t>(cells_) + 1, cells_);
    std::vector<char> upTo(static_cast<std::size_t>(cells_) + 1, 1);
    for (int cell = cells_ - 1; cell >= 0; --cell) {
      from[static_cast<std::size_t>(cell)] =
          blankIn(cell, b) ? from[static_cast<std::size_t>(cell) + 1] : cell;
    }
    // Runs forward, as each entry speaks of the cells before it; entry 0 is true because there are
    // none.
    for (int cell = 0; cell < cells_; ++cell) {
      upTo[static_cast<std::size_t>(cell) + 1] =
          upTo[static_cast<std::size_t>(cell)] && blankIn(cell, b);
    }
    notBlankFrom_.push_back(std::move(from));
    blankUpTo_.push_back(std::move(upTo));
  }
  entries_.resize(static_cast<std::size_t>(cells_) + 1);
  sgr_.resize(pens_.size());
  for (std::size_t from = 0; from < pens_.size(); ++from) {
    for (std::size_t to = 0; to < pens_.size(); ++to) {
      // Row 0 is for the pen not known and so holds full resets. Column 0 stays empty, since no
      // step leads back to that pen.
      sgr_[from].push_back(to == 0 ? std::string() : sgr(from ? &pens_[from] : nullptr, pens_[to]));
    }
  }
}

bool FloorSearch::blankIn(int cell, std::uint32_t background) const {
  const ModelCell& wanted = target_[static_cast<std::size_t>(cell)];
  return wanted.blank() && wanted.attributes.background == backgrounds_[background];
}

// Finds the first cell, from `cell` on, where the screen in this state differs from the target. It
// looks at the line erase first, then past its end at the screen erase if there was one, or else
// at the old picture.
int FloorSearch::firstWrong(int cell, const State& state) const {
  const auto base = [&](int from) {
    if (from >= cells_) return cells_;
    return state.screenErase ? notBlankFrom_[state.screenErase - 1][static_cast<std::size_t>(from)]
                             : wrongBefore_[static_cast<std::size_t>(from)];
  };
  // lineEraseEnd is the column after the erase, from 0, plus 1. On 80 columns, cell 85 with a
  // value of 11 gives 80 + 11 - 1 = 90, so cells 85 to 89 are erased.
  const int eraseEnd = cell / columns_ * columns_ + static_cast<int>(state.lineEraseEnd) - 1;
  if (state.lineEraseEnd == 0 || eraseEnd <= cell) return base(cell);
  const int wrong = notBlankFrom_[state.lineErase][static_cast<std::size_t>(cell)];
  return wrong < eraseEnd ? wrong : base(eraseEnd);
}

// Records a way to a state if it is new or cheaper than the one known. The cell must not lie
// before `fromCell`, because cheapest does not go back to earlier cells.
void FloorSearch::offer(int cell, State state, int cost, int fromCell, std::uint32_t fromKey,
                        std::string_view bytes) {
  // A line erase that ends at or before this column no longer matters. Clearing it lets states
  // that differ in nothing else become one.
  if (state.lineEraseEnd != 0 &&
      (cell == cells_ || cell % columns_ >= static_cast<int>(state.lineEraseEnd) - 1)) {
    state.lineEraseEnd = 0;
    state.lineErase = 0;
  }
  const auto [place, added] = entries_[static_cast<std::size_t>(cell)].try_emplace(state.key());
  Entry& entry = place->second;
  if (!added && (entry.settled || entry.cost <= cost)) return;
  entry.cost = cost;
  entry.previousCell = fromCell;
  entry.previousKey = fromKey;
  entry.bytes.assign(bytes);
  // A state in the same cell must be queued now, as that cell's queue is running; for later cells
  // cheapest fills the queue when it gets there.
  if (fromCell == cell) queue_.push({cost, state.key()});
}

// The background an erase leaves: the pen's, or the terminal's own where it erases in that.
int FloorSearch::eraseBackground(const State& state) const {
  if (!traits_.erasesInBackground) return 0;  // backgrounds_[0] is the terminal's own
  // -1 means that the result of an erase cannot be foretold while the pen is not known, so expand
  // tries none.
  return state.pen == 0 ? -1 : static_cast<int>(penBackground_[state.pen]);
}

bool FloorSearch::writable(int cell, const State& state) const {
  const ModelCell& wanted = target_[static_cast<std::size_t>(cell)];
  if (state.pen == 0 || (state.lineDrawing != 0) != wanted.lineDrawing) return false;
  const Attributes& pen = pens_[state.pen];
  // A space shows no foreground, so for a blank only the background must match, which saves colour
  // changes between words.
  if (wanted.blank()) return pen.background == wanted.attributes.background;
  return pen == wanted.attributes;
}

const std::string& FloorSearch::moveBytes(int cell, const State& state, int to) {
  const std::uint64_t key = std::uint64_t{state.mode} << 48 |
                            static_cast<std::uint64_t>(cell) << 24 | static_cast<std::uint64_t>(to);
  const auto [place, added] = moves_.try_emplace(key);
  if (!added) return place->second;
  const int row = to / columns_ + 1;
  const int column = to % columns_ + 1;
  switch (state.mode) {
    case unknownPlace:
      place->second = cursorPosition(row, column);
      break;
    case afterWrap:
      // In this mode the cell's row from 0 equals the cursor's row from 1: on 80 columns, cell 160
      // means that the cursor is still at the end of row 2.
      place->second = motionAfterWrap(cell / columns_, row, column, traits_);
      break;
    default:
      place->second = motion(cell / columns_ + 1, cell % columns_ + 1, row, column, traits_);
  }
  return place->second;
}

// Offers each step that leads on from a settled state: changes in place, writing the cell, and
// moving ahead. Each offer carries the total cost from the start, and none goes to an earlier
// cell.
void FloorSearch::expand(int cell, const State& state, int cost) {
  const std::uint32_t key = state.key();
  const int row = cell / columns_;
  const int column = cell % columns_;  // from 0
  // For steps that leave the cursor where it is. They send at least one byte, so a chain of them
  // always grows dearer and the search of a cell comes to an end.
  const auto same = [&](State next, std::string_view bytes) {
    next.repeatable = 0;
    offer(cell, next, cost + static_cast<int>(bytes.size()), cell, key, bytes);
  };

  // Colour and character set.
  for (std::uint32_t pen = 1; pen < pens_.size(); ++pen) {
    if (pen == state.pen) continue;
    State next = state;
    next.pen = pen;
    same(next, sgr_[state.pen][pen]);
  }
  // Switching is tried only when the picture has line drawing or when that set is on and may have
  // to be left.
  if (state.lineDrawing || anyLineDrawing_) {
    State next = state;
    next.lineDrawing ^= 1;
    same(next, next.lineDrawing ? "\x1b(0" : "\x1b(B");
  }
  // Erases, in the pen's background.
  if (const int erasing = eraseBackground(state); erasing >= 0) {
    const auto background = static_cast<std::uint32_t>(erasing);
    // Clearing the whole screen also wipes the cells already done, so these must be blanks in the
    // same background. It does not depend on the cursor, so it is allowed in each mode.
    const bool everythingBeforeBlank = blankUpTo_[background][static_cast<std::size_t>(cell)];
    if (everythingBeforeBlank) {
      State next = state;
      next.screenErase = background + 1;
      next.lineEraseEnd = 0;
      same(next, "\x1b[2J");
    }
    // These erases start at the cursor, so it has to stand on the cell itself.
    if (state.mode == atCell) {
      State next = state;
      next.screenErase = background + 1;
      next.lineEraseEnd = 0;
      same(next, "\x1b[J");
      // Ranges that end where a run of such blanks ends, or at the end of the line.
      for (int end = column + 1; end <= columns_; ++end) {
        // In a line of 10 with blanks at columns 2 to 5 only, from column 2 the ends 6 and 10 are
        // tried, as ESC [4X and ESC [K. Leaving out the ends between them keeps the number of
        // states down.
        const bool runEnds = end == columns_ || (blankIn(row * columns_ + end - 1, background) &&
                                                 !blankIn(row * columns_ + end, background));
        if (!runEnds) continue;
        State erased = state;
        if (state.lineEraseEnd != 0 && state.lineErase == background) {
          erased.lineEraseEnd = std::max(state.lineEraseEnd, static_cast<std::uint32_t>(end) + 1);
        } else {
          erased.lineEraseEnd = static_cast<std::uint32_t>(end) + 1;
        }
        erased.lineErase = background;
        if (end != columns_ && !traits_.eraseCharacters) continue;
        same(erased, end == columns_ ? std::string("\x1b[K") : counted(end - column, 'X'));
      }
    }
  }
  const auto forward = [&](int to, State next, std::string_view bytes) {
    offer(to, next, cost + static_cast<int>(bytes.size()), cell, key, bytes);
  };
  // Writing also works with a wrap pending, as the glyph then lands in the first column of the
  // next line, which is this cell.
  if (cell < cells_ && state.mode != unknownPlace && writable(cell, state)) {
    const ModelCell& wanted = target_[static_cast<std::size_t>(cell)];
    const bool lastCell = cell == cells_ - 1;
    std::string glyph = wanted.blank()                        ? std::string(" ")
                        : traits_.utf8 && !wanted.lineDrawing ? utf8(wanted.glyph)
                                                              : std::string(1, char(wanted.glyph));
    // Writes the glyph; the last cell only with wrapping off, as some terminals scroll.
    State next = state;
    // Where it is not known how the terminal wraps, the cursor counts as lost after the last
    // column, and moveBytes then uses an absolute position.
    const Mode pastLastColumn = traits_.wrapKnown ? afterWrap : unknownPlace;
    next.mode = column == columns_ - 1 ? pastLastColumn : atCell;
    if (next.mode != atCell) next.lineEraseEnd = 0;
    next.repeatable = traits_.repeat == Repeat::any ||
                      (traits_.repeat == Repeat::singleByte && glyph.size() == 1);
    // The two mode switches add 10 bytes, so a one-byte glyph in the last cell costs 11.
    forward(cell + 1, next, lastCell ? "\x1b[?7l" + glyph + "\x1b[?7h" : glyph);
    // And repeats it over the look-alike cells that follow.
    if (next.repeatable && next.mode == atCell) {
      const Attributes& pen = pens_[state.pen];
      // Each length is offered, not just the longest, since stopping earlier may suit what
      // follows. Ten dashes take 5 bytes as a dash and ESC [9b. The run stays on its line.
      for (int count = 1; column + 1 + count <= columns_; ++count) {
        const int last = cell + count;
        const ModelCell& other = target_[static_cast<std::size_t>(last)];
        const bool alike = wanted.blank()
                               ? other.blank() && other.attributes.background == pen.background
                               : other.glyph == wanted.glyph &&
                                     other.lineDrawing == wanted.lineDrawing &&
                                     other.attributes == wanted.attributes;
        // The last cell of the screen is left out of the run because it is written with wrapping
        // off.
        if (!alike || last == cells_ - 1) break;
        State repeated = next;
        repeated.repeatable = 0;
        repeated.mode = column + 1 + count == columns_ ? pastLastColumn : atCell;
        if (repeated.mode != atCell) repeated.lineEraseEnd = 0;
        offer(last + 1, repeated,
              cost + static_cast<int>(glyph.size() + counted(count, 'b').size()), cell, key,
              glyph + counted(count, 'b'));
      }
    }
  }
  // Moves on over cells that are right already.
  const int wrong = firstWrong(cell, state);
  // Nothing ahead needs changing, so the picture is finished at no further cost, wherever the
  // cursor is.
  if (wrong == cells_) {
    State next = state;
    forward(cells_, next, "");
  }
  // To the first cell that is wrong, or to one before it on its line (to write from there,
  // or erase, or repeat).
  const int firstCandidate =
      std::max(state.mode == atCell ? cell + 1 : cell, wrong / columns_ * columns_);
  for (int to = firstCandidate; to <= std::min(wrong, cells_ - 1); ++to) {
    State next = state;
    next.mode = atCell;
    next.repeatable = 0;
    // A line erase is known for its own line only, so it is dropped when the move leaves that
    // line.
    if (to / columns_ != row || state.mode != atCell) next.lineEraseEnd = 0;
    forward(to, next, moveBytes(cell, state, to));
  }
  // Or to a cell on the wrong cell's line, or past it, for an erase back to the start of the
  // line (EL 1), of the whole line (EL 2) or of the screen (ED 1): the cells it takes back
  // must be blanks in the pen's background.
  const int erasing = eraseBackground(state);
  if (erasing < 0 || wrong == cells_) return;
  const auto background = static_cast<std::uint32_t>(erasing);
  const int lineStart = wrong / columns_ * columns_;
  const auto& notBlank = notBlankFrom_[background];
  for (int to = std::max(wrong, cell); to < lineStart + columns_; ++to) {
    // The cells of the line before `to` would be wiped, so the first that is not such a blank ends
    // the loop; further destinations would wipe it too.
    if (notBlank[static_cast<std::size_t>(lineStart)] < to) break;
    const std::string& move = moveBytes(cell, state, to);
    State next = state;
    next.mode = atCell;
    next.repeatable = 0;
    next.lineErase = background;
    // The erase takes in the cursor's own cell as well. With the line starting at 160 and `to` at
    // 165 this is 7, which firstWrong reads as erased up to, but not including, 166.
    next.lineEraseEnd = static_cast<std::uint32_t>(to - lineStart) + 2;
    forward(to, next, move + "\x1b[1K");
    // ED 1 also wipes the lines above, so every cell before `to` must be a blank in this
    // background.
    if (blankUpTo_[background][static_cast<std::size_t>(to)]) forward(to, next, move + "\x1b[1J");
    next.lineEraseEnd = static_cast<std::uint32_t>(columns_) + 1;
    forward(to, next, move + "\x1b[2K");
  }
}

// The states the search starts from: where the cursor is, or, when a cell before it must
// change, the cells it can move back to.
void FloorSearch::seed() {
  State start;
  if (before_.penKnown()) {
    for (std::uint32_t pen = 1; pen < pens_.size(); ++pen) {
      if (pens_[pen] == before_.pen()) start.pen = pen;
    }
  }
  start.lineDrawing = before_.lineDrawingSet() ? 1 : 0;
  // Like offer, but with no state to come from: the bytes are the first ones sent, and their
  // number is the whole cost.
  const auto begin = [this](int cell, State state, std::string bytes) {
    const auto [place, added] = entries_[static_cast<std::size_t>(cell)].try_emplace(state.key());
    Entry& entry = place->second;
    if (!added && entry.cost <= static_cast<int>(bytes.size())) return;
    entry.cost = static_cast<int>(bytes.size());
    entry.previousCell = -2;
    entry.bytes = std::move(bytes);
  };
  const TerminalModel::Cursor& cursor = before_.cursor();
  const int wrong = wrongBefore_[0];
  // With the cursor unknown there is one start, at cell 0; expand then reaches other cells by
  // absolute position.
  if (!cursor.known()) {
    start.mode = unknownPlace;
    begin(0, start, "");
    return;
  }
  const int at = (cursor.row - 1) * columns_ + cursor.column - 1;
  start.mode = atCell;
  // The cursor may start past cells only if these are right already. With a wrap pending its own
  // cell counts among them, and on the last row there is no next line to go on to.
  if (cursor.wrapPending && cursor.row < rows_ && wrong >= at + 1) {
    State wrapping = start;
    wrapping.mode = afterWrap;
    begin(at + 1, wrapping, "");
  } else if (!cursor.wrapPending && wrong >= at) {
    begin(at, start, "");
  }
  // These first moves are needed because expand never goes back: without them a wrong cell before
  // the cursor could not be reached.
  for (int to = wrong / columns_ * columns_; to <= std::min(wrong, cells_ - 1); ++to) {
    const int row = to / columns_ + 1;
    const int column = to % columns_ + 1;
    begin(to, start,
          cursor.wrapPending ? motionAfterWrap(cursor.row, row, column, before_.traits())
                             : motion(cursor.row, cursor.column, row, column, before_.traits()));
  }
  if (wrong == cells_) begin(cells_, start, "");
}

// Works through the cells in order and settles the states of each by cost. Since steps lead only
// to the same or a later cell, whatever earlier cells can offer is in place when a cell's turn
// comes. The bytes are then traced back from the cheapest state at the end.
std::string FloorSearch::cheapest() {
  seed();
  for (int cell = 0; cell <= cells_; ++cell) {
    auto& here = entries_[static_cast<std::size_t>(cell)];
    for (const auto& [key, entry] : here) queue_.push({entry.cost, key});
    while (!queue_.empty()) {
      const auto [cost, key] = queue_.top();
      queue_.pop();
      Entry& entry = here[key];
      // When a cheaper way is found the old queue item stays in, so an item whose cost no longer
      // agrees with its entry is skipped.
      if (entry.settled || entry.cost != cost) continue;
      entry.settled = true;
      if (cell < cells_) expand(cell, State::of(key), cost);
    }
  }
  if (std::getenv("TORVIK_FLOOR_SHOW") != nullptr) {
    std::size_t states = 0;
    for (const auto& here : entries_) states += here.size();
    std::cerr << states << " states, " << pens_.size() - 1 << " pens\n";
  }
  int best = -1;
  std::uint32_t bestKey = 0;
  for (const auto& [key, entry] : entries_[static_cast<std::size_t>(cells_)]) {
    // Ending in the line drawing set costs 3 bytes more, for the ESC (B that returns to the
    // ordinary one. It must count before the ends are compared.
    const int total = entry.cost + (State::of(key).lineDrawing ? 3 : 0);
    if (best < 0 || total < best) {
      best = total;
      bestKey = key;
    }
  }
  if (best < 0) throw testing::ModelError("no way to the picture");
  // Gathered from the end back to the start, which is why the closing character set switch goes in
  // first and the pieces are joined in reverse.
  std::vector<std::string> pieces;
  if (State::of(bestKey).lineDrawing) pieces.push_back("\x1b(B");
  int cell = cells_;
  std::uint32_t key = bestKey;
  while (true) {
    const Entry& entry = entries_[static_cast<std::size_t>(cell)].at(key);
    pieces.push_back(entry.bytes);
    if (entry.previousCell == -2) break;
    key = entry.previousKey;
    cell = entry.previousCell;
  }
  std::string bytes;
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) bytes += *piece;
  return bytes;
}

std::string modeChanges(const TerminalModel& before, const TerminalModel& after) {
  std::vector<std::string> set;
  std::vector<std::string> reset;
  const auto change = [&](bool was, bool is, const char* mode) {
    if (was != is) (is ? set : reset).push_back(mode);
  };
  change(before.alternateScreen(), after.alternateScreen(), "1049");
  // Mode 25 is set when the cursor shows, so the flag is turned round.
  change(!before.cursorHidden(), !after.cursorHidden(), "25");
  change(before.autowrap(), after.autowrap(), "7");
  change(before.reportsDrags(), after.reportsDrags(), "1002");
  change(before.sgrReports(), after.sgrReports(), "1006");
  std::string bytes;
  // Modes that change the same way share one sequence: ESC [?1002;1006h is 13 bytes, and two
  // separate ones would be 16.
  for (const auto* group : {&set, &reset}) {
    if (group->empty()) continue;
    bytes += "\x1b[?";
    for (std::size_t i = 0; i < group->size(); ++i) bytes += (i ? ";" : "") + (*group)[i];
    bytes += group == &set ? "h" : "l";
  }
  return bytes;
}

}  // namespace

// Lists the cells in reading order, so the cell at row r, column c, both from 1, has index (r - 1)
// * columns + c - 1. FloorSearch and floorOf count on this.
std::vector<ModelCell> cellsOf(const TerminalModel& model) {
  std::vector<ModelCell> cells;
  for (int row = 1; row <= model.rows(); ++row) {
    for (int column = 1; column <= model.columns(); ++column)
      cells.push_back(model.at(row, column));
  }
  return cells;
}

namespace {

std::string cheapestFrom(const TerminalModel& start, const std::vector<ModelCell>& target) {
  return FloorSearch(start, target).cheapest();
}

}  // namespace

// The floor from `before` to `target`. Where the terminal's content is unknown, it is also
// searched as a clear followed by two passes, one over the picture's area and one over the
// rest of the terminal, in either order: the reading order alone would have to change the
// colours on every line that holds both.
std::string floorOf(const TerminalModel& before, const TerminalModel& after, Area picture) {
  const std::vector<ModelCell> target = cellsOf(after);
  const std::string modes = modeChanges(before, after);
  TerminalModel start = before;
  // The search must start from the terminal as the modes leave it, since they can change what it
  // shows as well as its flags.
  start.feed(modes);
  std::string best = modes + cheapestFrom(start, target);
  if (start.allKnown()) return best;
  std::vector<Colour> backgrounds{Colour{}};
  // A clear leaves another colour only where the terminal erases in the pen's background;
  // elsewhere the default is the one case to try.
  if (start.traits().erasesInBackground) {
    for (const ModelCell& cell : target) {
      const Colour& background = cell.attributes.background;
      if (std::find(backgrounds.begin(), backgrounds.end(), background) == backgrounds.end()) {
        backgrounds.push_back(background);
      }
    }
  }
  for (const Colour& background : backgrounds) {
    Attributes pen;
    pen.background = background;
    const std::string clear =
        sgr(start.penKnown() ? &start.pen() : nullptr, pen) + std::string("\x1b[2J");
    TerminalModel cleared = start;
    cleared.feed(clear);
    for (const bool pictureFirst : {true, false}) {
      std::vector<ModelCell> firstPass = cellsOf(cleared);
      for (std::size_t cell = 0; cell < target.size(); ++cell) {
        // The first pass aims at the cleared screen with one part of the picture put in. The other
        // cells are equal to what is shown already, so the search passes over them.
        if (picture.holds(static_cast<int>(cell), start.columns()) == pictureFirst) {
          firstPass[cell] = target[cell];
        }
      }
      const std::string first = cheapestFrom(cleared, firstPass);
      TerminalModel between = cleared;
      // The second search needs the pen, cursor and cells that the first pass leaves, so its bytes
      // are valid only straight after `first`.
      between.feed(first);
      const std::string candidate = modes + clear + first + cheapestFrom(between, target);
      if (candidate.size() < best.size()) best = candidate;
    }
  }
  return best;
}

}  // namespace torvik::testing
