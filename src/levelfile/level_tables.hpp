#pragma once

#include <array>
#include <cstddef>

namespace torvik {

// Slots of positions on the 40x25 screen, column first, counted from 1. A slot is free when
// its column or its row is below 1; the editor stores only whole cells, a file may hold any
// single-precision value.
template <std::size_t Slots>
struct ObjectTable {
  static constexpr std::size_t kSlots = Slots;
  std::array<float, Slots> columns{};
  std::array<float, Slots> rows{};
};

struct LevelTables {
  ObjectTable<301> walls;
  ObjectTable<201> dots;
  ObjectTable<26> faces;
};

inline constexpr float kErasedMarker = -1.0F;

template <std::size_t Slots>
void markErased(ObjectTable<Slots>& table, std::size_t slot) {
  table.columns[slot] = kErasedMarker;
  table.rows[slot] = kErasedMarker;
}

// Every value of the level in file order: walls, dots, faces; slot by slot; column, row.
inline constexpr std::size_t kLevelValueCount =
    2 * (decltype(LevelTables::walls)::kSlots + decltype(LevelTables::dots)::kSlots +
         decltype(LevelTables::faces)::kSlots);
using LevelValues = std::array<float, kLevelValueCount>;

inline bool isFreeSlot(float column, float row) {
  return column < 1.0F || row < 1.0F;
}

// Erases every wall, dots 0..100 and faces 0..24. Dots 101..200 and face 25 keep what they
// hold, 0, 0 in fresh tables, so that a save straight after start writes exactly those bytes.
void initTables(LevelTables& tables);

LevelValues toFileOrder(const LevelTables& tables);
void fromFileOrder(const LevelValues& values, LevelTables& tables);
LevelTables tablesFromFileOrder(const LevelValues& values);

}  // namespace torvik
