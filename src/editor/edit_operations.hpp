#pragma once

#include <cstddef>
#include <optional>

#include "levelfile/level_tables.hpp"

namespace torvik {

struct SlotValue {
  float column;
  float row;
};

// The one slot of a table that an edit changed, with what it held before and after.
struct SlotEdit {
  std::size_t slot;
  SlotValue before;
  SlotValue after;
};

template <std::size_t Slots>
SlotEdit writeSlot(ObjectTable<Slots>& table, std::size_t slot, SlotValue value) {
  const SlotEdit edit{slot, {table.columns[slot], table.rows[slot]}, value};
  table.columns[slot] = value.column;
  table.rows[slot] = value.row;
  return edit;
}

// Fills the first free slot of `table` with (column, row), or does nothing when it is full.
template <std::size_t Slots>
std::optional<SlotEdit> placeObject(ObjectTable<Slots>& table, float column, float row) {
  for (std::size_t slot = 0; slot < Slots; ++slot) {
    if (isFreeSlot(table.columns[slot], table.rows[slot])) {
      return writeSlot(table, slot, {column, row});
    }
  }
  return std::nullopt;
}

// Frees the lowest slot of `table` that holds exactly (column, row), if there is one. The
// drawing never blanks a freed object, so the caller clears the screen then.
// Every slot is searched, the upper dots too: those dots are drawn, and a dot that can be
// seen but never erased would stay in the level for good.
template <std::size_t Slots>
std::optional<SlotEdit> eraseObject(ObjectTable<Slots>& table, float column, float row) {
  for (std::size_t slot = 0; slot < Slots; ++slot) {
    if (table.columns[slot] == column && table.rows[slot] == row) {
      return writeSlot(table, slot, {kErasedMarker, kErasedMarker});
    }
  }
  return std::nullopt;
}

}  // namespace torvik
