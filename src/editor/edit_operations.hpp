#pragma once

#include <cstddef>

#include "levelfile/level_tables.hpp"

namespace torvik {

// Fills the first free slot of `table` with (column, row), or does nothing when it is full.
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

// Frees the lowest slot of `table` that holds exactly (column, row) and returns whether it
// found one. The drawing never blanks a freed object, so the caller clears the screen then.
// Every slot is searched, the upper dots too: those dots are drawn, and a dot that can be
// seen but never erased would stay in the level for good.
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

}  // namespace torvik
