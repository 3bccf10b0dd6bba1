#pragma once

#include <array>
#include <cstddef>
#include <string_view>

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

// A kind of object of the level: its table, and what the editor does with its objects.
struct ObjectKind {
  std::size_t order;          // the table's place in the file, counted from 0
  std::string_view name;      // the table: "walls"
  std::string_view object;    // one object of it: "wall"
  std::size_t slots;          // the table's size
  std::size_t erasedAtStart;  // initTables erases slots below this; the others keep 0, 0
  bool erasable;              // "d" erases its objects
  std::string_view placeKey;  // the key text that places one at the cursor
};

inline constexpr ObjectKind kWalls{0, "walls", "wall", 301, 301, true, " "};
inline constexpr ObjectKind kDots{1, "dots", "dot", 201, 101, true, "s"};
inline constexpr ObjectKind kFaces{2, "faces", "face", 26, 25, false, "e"};

struct LevelTables {
  ObjectTable<kWalls.slots> walls;
  ObjectTable<kDots.slots> dots;
  ObjectTable<kFaces.slots> faces;
};

// Calls visit(kind, table...) for each kind in file order, with that kind's table of each of
// `tables`; they may be const. A new kind is a row above, a member of LevelTables and a line
// here.
template <typename Visit, typename... Tables>
constexpr void forEachKind(Visit&& visit, Tables&... tables) {
  visit(kWalls, tables.walls...);
  visit(kDots, tables.dots...);
  visit(kFaces, tables.faces...);
}

inline constexpr std::size_t kObjectKindCount = [] {
  std::size_t count = 0;
  forEachKind([&count](const ObjectKind&) { ++count; });
  return count;
}();

// The size of the largest table.
inline constexpr std::size_t kMostSlots = [] {
  std::size_t most = 0;
  forEachKind([&most](const ObjectKind& kind) { most = kind.slots > most ? kind.slots : most; });
  return most;
}();

inline constexpr float kErasedMarker = -1.0F;

template <std::size_t Slots>
void markErased(ObjectTable<Slots>& table, std::size_t slot) {
  table.columns[slot] = kErasedMarker;
  table.rows[slot] = kErasedMarker;
}

// Every value of the level in file order: walls, dots, faces; slot by slot; column, row.
inline constexpr std::size_t kLevelValueCount = [] {
  std::size_t count = 0;
  forEachKind([&count](const ObjectKind& kind) { count += 2 * kind.slots; });
  return count;
}();
using LevelValues = std::array<float, kLevelValueCount>;

inline bool isFreeSlot(float column, float row) {
  return column < 1.0F || row < 1.0F;
}

// Erases the slots of each kind below its erasedAtStart: every wall, dots 0..100 and faces
// 0..24. Dots 101..200 and face 25 keep what they hold, 0, 0 in fresh tables, so that a save
// straight after start writes exactly those bytes.
void initTables(LevelTables& tables);

LevelValues toFileOrder(const LevelTables& tables);
void fromFileOrder(const LevelValues& values, LevelTables& tables);
LevelTables tablesFromFileOrder(const LevelValues& values);

}  // namespace torvik
