#include "levelfile/level_tables.hpp"

namespace torvik {

namespace {

// Each table's place in the file is the order in which forEachKind visits it.
static_assert([] {
  std::size_t next = 0;
  bool inOrder = true;
  forEachKind([&](const ObjectKind& kind) { inOrder = inOrder && kind.order == next++; });
  return inOrder;
}());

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
  forEachKind(
      [](const ObjectKind& kind, auto& table) {
        for (std::size_t slot = 0; slot < kind.erasedAtStart; ++slot) markErased(table, slot);
      },
      tables);
}

LevelValues toFileOrder(const LevelTables& tables) {
  LevelValues values{};
  std::size_t next = 0;
  const auto take = [&](float value) { values[next++] = value; };
  forEachKind([&](const ObjectKind&, const auto& table) { forEachValue(table, take); }, tables);
  return values;
}

void fromFileOrder(const LevelValues& values, LevelTables& tables) {
  std::size_t next = 0;
  const auto give = [&](float& value) { value = values[next++]; };
  forEachKind([&](const ObjectKind&, auto& table) { forEachValue(table, give); }, tables);
}

LevelTables tablesFromFileOrder(const LevelValues& values) {
  LevelTables tables{};
  fromFileOrder(values, tables);
  return tables;
}

}  // namespace torvik
