/*
 * Edits the fixed tables of walls, dots and faces, and converts them to and from one flat run of
 * level values. An erased slot is marked, not closed up, so the other objects keep their slots and
 * a later placement can reuse it. Both conversions walk the tables through the same visitor, which
 * keeps their orders identical.
 */
#include "editor/level_tables.hpp"

namespace torvik {

namespace {

constexpr std::size_t kErasedAtStartDots = 101;
constexpr std::size_t kErasedAtStartFaces = 25;

// Both the erased marker -1 and an untouched 0 count as free; one coordinate below 1 is enough.
bool isFree(float column, float row) {
  return column < 1.0F || row < 1.0F;
}

template <std::size_t Slots>
void placeObject(ObjectTable<Slots>& table, float column, float row) {
  // Nothing looks for an object already at the position, so placing twice at one cell fills two
  // slots, and it takes two erasures to empty it.
  for (std::size_t slot = 0; slot < Slots; ++slot) {
    if (isFree(table.columns[slot], table.rows[slot])) {
      table.columns[slot] = column;
      table.rows[slot] = row;
      return;
    }
  }
}

template <std::size_t Slots>
void markErased(ObjectTable<Slots>& table, std::size_t slot) {
  table.columns[slot] = kErasedMarker;
  table.rows[slot] = kErasedMarker;
}

template <std::size_t Slots>
void eraseObject(ObjectTable<Slots>& table, Console& console, float column, float row) {
  for (std::size_t slot = 0; slot < Slots; ++slot) {
    if (table.columns[slot] == column && table.rows[slot] == row) {
      markErased(table, slot);
      console.clearScreen();
      return;
    }
  }
}

// Visits a table's values in file order; Table may be const.
template <typename Table, typename Visit>
void forEachValue(Table& table, Visit&& visit) {
  for (std::size_t slot = 0; slot < table.columns.size(); ++slot) {
    visit(table.columns[slot]);
    visit(table.rows[slot]);
  }
}

// Each slot gives two values: 2 * (301 + 201 + 26) = 1056. The conversions index without a bounds
// check and rely on this equality.
static_assert(2 * (decltype(LevelTables::walls)::kSlots + decltype(LevelTables::dots)::kSlots +
                   decltype(LevelTables::faces)::kSlots) ==
              kLevelValueCount);

}  // namespace

// Dots 101..200 and face 25 keep 0, 0: a fresh save must write exactly those bytes.
void initTables(LevelTables& tables) {
  // The walls are the longest table, so their count bounds the loop, and the two tests keep the
  // shorter tables in range.
  for (std::size_t slot = 0; slot < tables.walls.kSlots; ++slot) {
    markErased(tables.walls, slot);
    if (slot < kErasedAtStartDots) markErased(tables.dots, slot);
    if (slot < kErasedAtStartFaces) markErased(tables.faces, slot);
  }
}

void placeWall(LevelTables& tables, float column, float row) {
  placeObject(tables.walls, column, row);
}

void placeDot(LevelTables& tables, float column, float row) {
  placeObject(tables.dots, column, row);
}

void placeFace(LevelTables& tables, float column, float row) {
  placeObject(tables.faces, column, row);
}

void eraseWall(LevelTables& tables, Console& console, float column, float row) {
  eraseObject(tables.walls, console, column, row);
}

// Searches every dot slot: a dot in the upper slots is drawn, so "d" must be able to free it.
void eraseDot(LevelTables& tables, Console& console, float column, float row) {
  eraseObject(tables.dots, console, column, row);
}

LevelValues toFileOrder(const LevelTables& tables) {
  LevelValues values{};
  std::size_t next = 0;
  // The index runs on across the tables: the walls take 0 to 601, so the first dot's column lands
  // at 602.
  const auto take = [&](float value) { values[next++] = value; };
  forEachValue(tables.walls, take);
  forEachValue(tables.dots, take);
  forEachValue(tables.faces, take);
  return values;
}

void fromFileOrder(const LevelValues& values, LevelTables& tables) {
  std::size_t next = 0;
  const auto give = [&](float& value) { value = values[next++]; };
  forEachValue(tables.walls, give);
  forEachValue(tables.dots, give);
  forEachValue(tables.faces, give);
}

}  // namespace torvik
