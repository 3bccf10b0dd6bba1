#include "editor/edit_operations.hpp"

namespace torvik {

namespace {

template <std::size_t Slots>
void placeObject(ObjectTable<Slots>& table, float column, float row) {
  for (std::size_t slot = 0; slot < Slots; ++slot) {
    if (isFreeSlot(table.columns[slot], table.rows[slot])) {
      table.columns[slot] = column;
      table.rows[slot] = row;
      return;
    }
  }
}

template <std::size_t Slots>
bool eraseObject(ObjectTable<Slots>& table, float column, float row) {
  for (std::size_t slot = 0; slot < Slots; ++slot) {
    if (table.columns[slot] == column && table.rows[slot] == row) {
      markErased(table, slot);
      return true;
    }
  }
  return false;
}

}  // namespace

void placeWall(LevelTables& tables, float column, float row) {
  placeObject(tables.walls, column, row);
}

void placeDot(LevelTables& tables, float column, float row) {
  placeObject(tables.dots, column, row);
}

void placeFace(LevelTables& tables, float column, float row) {
  placeObject(tables.faces, column, row);
}

bool eraseWall(LevelTables& tables, float column, float row) {
  return eraseObject(tables.walls, column, row);
}

// Every dot slot is searched, the upper ones too: those dots are drawn, and a dot that can be
// seen but never erased would stay in the level for good.
bool eraseDot(LevelTables& tables, float column, float row) {
  return eraseObject(tables.dots, column, row);
}

}  // namespace torvik
