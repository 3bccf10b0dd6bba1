/*
 * Lays out a short message for a terminal of a given size. Phrases are packed greedily into lines
 * no wider than the terminal, lines beyond its height are dropped from the end, and each line left
 * gets its own cursor address. Nothing is kept between calls.
 */
#include "terminal/size_notice.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "terminal/control_sequences.hpp"

namespace torvik::terminal {

namespace {

// Adds `piece` to the lines, after a space on the last line when it still fits there.
void place(std::vector<std::string>& lines, std::string_view piece, std::size_t width) {
  if (!lines.empty() && lines.back().size() + 1 + piece.size() <= width) {
    lines.back() += ' ';
    lines.back() += piece;
    return;
  }
  // A piece wider than a whole line is cut, not split: at width 5 "terminal" becomes "termi".
  lines.emplace_back(piece.substr(0, width));
}

// Whole phrases where they fit on a line, else their words.
std::vector<std::string> wrap(const std::vector<std::string>& phrases, std::size_t width) {
  std::vector<std::string> lines;
  for (const std::string& phrase : phrases) {
    if (phrase.size() <= width) {
      place(lines, phrase, width);
      continue;
    }
    std::string_view rest = phrase;
    while (!rest.empty()) {
      const std::size_t space = std::min(rest.find(' '), rest.size());
      place(lines, rest.substr(0, space), width);
      // The last word has no space after it, so the step is capped at what is left; removing more
      // than that is undefined.
      rest.remove_prefix(std::min(space + 1, rest.size()));
    }
  }
  return lines;
}

}  // namespace

bool fitsThePicture(int rows, int columns) noexcept {
  return rows >= kLeastRows && columns >= kLeastColumns;
}

std::string sizeNotice(int rows, int columns) {
  // The pen is reset first, since many terminals erase in the current background.
  std::string out(control::kResetPen);
  out += control::kClearScreen;
  // A negative width would turn huge in the cast to size_t below.
  if (rows < 1 || columns < 1) return out;
  const std::vector<std::string> phrases = {
      "torvik needs " + std::to_string(kLeastColumns) + "x" + std::to_string(kLeastRows) + ",",
      "this terminal is " + std::to_string(columns) + "x" + std::to_string(rows) + ":",
      "enlarge it"};
  std::vector<std::string> lines = wrap(phrases, static_cast<std::size_t>(columns));
  if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
  // Rows count from 1: 3 lines on 10 rows start at (10 - 3) / 2 + 1 = 4.
  const int top = (rows - static_cast<int>(lines.size())) / 2 + 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int column = (columns - static_cast<int>(lines[i].size())) / 2 + 1;
    const std::string row = std::to_string(top + static_cast<int>(i));
    out += control::csi(row + ';' + std::to_string(column), 'H') + lines[i];
  }
  return out;
}

}  // namespace torvik::terminal
