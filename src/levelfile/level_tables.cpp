#include "levelfile/level_tables.hpp"

namespace torvik {

namespace {

constexpr std::size_t kErasedAtStartDots = 101;
constexpr std::size_t kErasedAtStartFaces = 25;

// Visits a table's values in file order; Table may be const.
template <typename Table, typename Visit>
void forEachValue(Table& table, Visit&& visit) {
  for (std::size_t slot = 0; slot < table.columns.size(); ++slot) {
    visit(table.columns[slot]);
    visit(table.rows[slot]);
  }
}

}  // namespace

void initTables(LevelTables& tables) {
  for (std::size_t slot = 0; slot < tables.walls.kSlots; ++slot) {
    markErased(tables.walls, slot);
    if (slot < kErasedAtStartDots) markErased(tables.dots, slot);
    if (slot < kErasedAtStartFaces) markErased(tables.faces, slot);
  }
}

LevelValues toFileOrder(const LevelTables& tables) {
  LevelValues values{};
  std::size_t next = 0;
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

LevelTables tablesFromFileOrder(const LevelValues& values) {
  LevelTables tables{};
  fromFileOrder(values, tables);
  return tables;
}

}  // namespace torvik
