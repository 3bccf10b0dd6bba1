#pragma once

#include <array>
#include <cstddef>

#include "levelfile/level_file.hpp"
#include "runtime/console.hpp"

namespace torvik {

// Slots of positions, column first. A slot is free when its column or its row is below 1.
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

void initTables(LevelTables& tables);

// Each place operation fills the first free slot of its table, or does nothing when full.
void placeWall(LevelTables& tables, float column, float row);
void placeDot(LevelTables& tables, float column, float row);
void placeFace(LevelTables& tables, float column, float row);

// Each erase frees the lowest slot that holds exactly (column, row) and clears the screen,
// since the drawing never blanks a freed object itself. No match: nothing happens.
void eraseWall(LevelTables& tables, Console& console, float column, float row);
void eraseDot(LevelTables& tables, Console& console, float column, float row);

LevelValues toFileOrder(const LevelTables& tables);
void fromFileOrder(const LevelValues& values, LevelTables& tables);

}  // namespace torvik
