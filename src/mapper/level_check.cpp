/*
 * Finds what a designer would not expect in a level and puts it into warnings. Each table is
 * walked slot by slot: an object gets its own warnings at once, and one that can be seen is also
 * filed under its cell. Cells holding several objects are looked for afterwards, so
 * checkSharedCells must follow the last checkTable.
 */
#include "mapper/level_check.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>

#include "display/playfield_drawing.hpp"
#include "mapper/float_text.hpp"

namespace torvik::mapper {

namespace {

// Objects are drawn slot by slot, and within a slot wall, dot, face: the last drawn shows.
struct Drawn {
  std::size_t slot = 0;
  std::size_t kind = 0;  // the kind's order in the file
  std::string name;
  // The slot decides before the kind: a face in slot 2 sorts before a wall in slot 5, so the wall
  // shows.
  friend bool operator<(const Drawn& a, const Drawn& b) {
    return std::pair(a.slot, a.kind) < std::pair(b.slot, b.kind);
  }
};

using CellKey = std::pair<int, int>;  // row, column

// Infinity equals its own truncation, so without the finiteness test it would count as whole.
bool isWhole(float value) {
  return std::isfinite(value) && std::trunc(value) == value;
}

std::string cellText(int column, int row) {
  return "column " + std::to_string(column) + ", row " + std::to_string(row);
}

bool isFrameCell(int column, int row) {
  return column == layout::kFrameLeftColumn || column == layout::kFrameRightColumn ||
         row == layout::kFrameTopRow || row == layout::kFrameBottomRow;
}

// Two objects read "A and B", three read "A, B and C".
std::string joinNames(const std::vector<Drawn>& objects) {
  std::string text;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (i > 0) text += i + 1 == objects.size() ? " and " : ", ";
    text += objects[i].name;
  }
  return text;
}

// One checker must see all the tables of a level, since a wall and a dot on the same cell come
// from different calls of checkTable.
class Checker {
 public:
  explicit Checker(std::vector<std::string>& warnings) : warnings_(warnings) {}

  template <typename Table>
  void checkTable(const ObjectKind& kind, const Table& table) {
    std::size_t objects = 0;
    for (std::size_t slot = 0; slot < Table::kSlots; ++slot) {
      const float column = table.columns[slot];
      const float row = table.rows[slot];
      if (isFreeSlot(column, row)) continue;
      ++objects;
      checkObject({slot, kind.order, std::string(kind.name) + " slot " + std::to_string(slot)},
                  kind.erasable, column, row);
    }
    // A single free slot, wherever it is in the table, keeps this warning away.
    if (objects == Table::kSlots) {
      warnings_.push_back("the " + std::string(kind.name) + " table is full (all " +
                          std::to_string(Table::kSlots) + " slots hold objects): placing a " +
                          "further " + std::string(kind.object) + " in the editor does nothing");
    }
  }

  // The map is ordered by row and then column, so these warnings run from top to bottom and left
  // to right.
  void checkSharedCells() {
    for (auto& [cell, objects] : cells_) {
      if (objects.size() < 2) continue;
      // Objects were filed table by table, not in drawing order; sorting puts the one drawn last
      // at the back, where the message takes it from.
      std::sort(objects.begin(), objects.end());
      warnings_.push_back(joinNames(objects) + " are on " + cellText(cell.second, cell.first) +
                          ": " + objects.back().name + " shows");
    }
  }

 private:
  void checkObject(Drawn object, bool erasable, float column, float row) {
    const std::string where = object.name + " at " + positionText(column, row);
    const bool whole = isWhole(column) && isWhole(row);
    // Returns at once, so an object that is never drawn gets no second warning for lying between
    // cells, and its position never reaches cellOf.
    if (!isVisible(column, row)) {
      warnings_.push_back(where + " lies outside the playfield and is never drawn");
      return;
    }
    const int cellColumn = cellOf(column);
    const int cellRow = cellOf(row);
    // Does not return: an object between cells still takes up the cell it is drawn at, where it
    // may be hidden or share the cell with others.
    if (!whole) {
      warnings_.push_back(where + " is not on a whole cell: it is drawn at " +
                          cellText(cellColumn, cellRow) +
                          (erasable ? ", and \"d\" cannot erase it" : ""));
    }
    if (isFrameCell(cellColumn, cellRow)) {
      warnings_.push_back(where + " is drawn under the frame and never seen");
    } else if (cellColumn == layout::kStartColumn && cellRow == layout::kStartRow) {
      warnings_.push_back(where + " is under the start marker and never seen");
    } else {
      // Hidden objects never get here, so they do not count as sharing a cell.
      cells_[{cellRow, cellColumn}].push_back(std::move(object));
    }
  }

  std::vector<std::string>& warnings_;
  std::map<CellKey, std::vector<Drawn>> cells_;
};

}  // namespace

std::vector<std::string> levelWarnings(const LevelTables& tables) {
  std::vector<std::string> warnings;
  Checker checker(warnings);
  forEachKind([&](const ObjectKind& kind, const auto& table) { checker.checkTable(kind, table); },
              tables);
  checker.checkSharedCells();
  return warnings;
}

}  // namespace torvik::mapper
