/*
 * Turns two terminal states and a picture's area into one long text, hashes it to a 16-digit
 * hexadecimal key, and looks up or appends floor sizes under such keys in a text file. The start
 * and the end are described apart but share the code for cells and modes. The order of the fields
 * is part of the key, so moving, adding or dropping one leaves floors already kept unfound.
 */
#include "support/kept_floors.hpp"

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace torvik::testing {
namespace {

// The comma ends each number, so that 1 then 23 gives "1,23," and 12 then 3 gives "12,3,", where
// both would otherwise read 123.
void add(std::string& text, std::uint32_t value) {
  text += std::to_string(value);
  text += ',';
}

void addAttributes(std::string& text, const Attributes& attributes) {
  for (const Colour& colour : {attributes.foreground, attributes.background}) {
    add(text, static_cast<std::uint32_t>(colour.kind));
    add(text, colour.value);
  }
  add(text, attributes.bold ? 1 : 0);
  add(text, attributes.blink ? 1 : 0);
}

void addFlags(std::string& text, std::initializer_list<bool> flags) {
  for (const bool flag : flags) add(text, flag ? 1 : 0);
}

void addCells(std::string& text, const TerminalModel& model) {
  // The size goes in first, since a 2 by 3 and a 3 by 2 terminal can hold the same run of cells.
  add(text, static_cast<std::uint32_t>(model.rows()));
  add(text, static_cast<std::uint32_t>(model.columns()));
  for (const ModelCell& cell : cellsOf(model)) {
    add(text, static_cast<std::uint32_t>(cell.glyph));
    addFlags(text, {cell.known, cell.lineDrawing});
    addAttributes(text, cell.attributes);
  }
  addFlags(text, {model.alternateScreen(), model.cursorHidden(), model.autowrap(),
                  model.reportsDrags(), model.sgrReports()});
}

// What the search reads of the terminal it starts from, as text: all of it.
std::string describedStart(const TerminalModel& model) {
  std::string text;
  const TerminalTraits& traits = model.traits();
  addFlags(text, {traits.utf8, traits.erasesInBackground, traits.columnAddress, traits.rowAddress,
                  traits.lineMotions, traits.eraseCharacters, traits.wrapKnown});
  add(text, static_cast<std::uint32_t>(traits.repeat));
  const TerminalModel::Cursor& cursor = model.cursor();
  add(text, static_cast<std::uint32_t>(cursor.row));
  add(text, static_cast<std::uint32_t>(cursor.column));
  addFlags(text, {cursor.rowKnown, cursor.columnKnown, cursor.wrapPending, model.penKnown(),
                  model.lineDrawingSet()});
  addAttributes(text, model.pen());
  addCells(text, model);
  return text + ';';
}

// And of the one it ends at: what it shows and its modes, not where its cursor or pen are.
std::string describedEnd(const TerminalModel& model) {
  std::string text;
  addCells(text, model);
  return text + ';';
}

}  // namespace

std::string floorKey(const TerminalModel& before, const TerminalModel& after, Area picture) {
  std::string question =
      TORVIK_FLOOR_SEARCH_SOURCE ";" + describedStart(before) + describedEnd(after);
  question += std::to_string(picture.rows) + "x" + std::to_string(picture.columns);
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char byte : question) {
    // Without the cast a byte above 0x7f would be sign-extended where char is signed, and the key
    // would differ between platforms.
    hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
  }
  std::ostringstream hex;
  hex << std::hex << std::setw(16) << std::setfill('0') << hash;
  return hex.str();
}

std::optional<std::size_t> keptFloor(const std::string& file, const std::string& key) {
  std::ifstream lines(file);
  if (!lines) throw std::runtime_error("cannot read " + file);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kept;
    std::size_t size = 0;
    // A line that does not begin with a word and a number is passed over. The first line with the
    // key wins, so one appended later for the same key has no effect.
    if (fields >> kept >> size && kept == key) return size;
  }
  return std::nullopt;
}

void keepFloor(const std::string& file, const std::string& key, std::size_t size,
               const std::string& note) {
  std::ofstream lines(file, std::ios::app);
  // The note may hold spaces, as keptFloor reads two fields only, but a newline in it would start
  // another record.
  lines << key << ' ' << size << ' ' << note << '\n';
  if (!lines) throw std::runtime_error("cannot write " + file);
}

}  // namespace torvik::testing
