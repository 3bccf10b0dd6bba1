#pragma once

#include <string_view>

namespace torvik::mapper {

// What the mapper says about one table of the level.
struct TableFacts {
  std::string_view name;    // the table, as in the JSON form: "walls"
  std::string_view object;  // one object of it: "wall"
  bool erasable;            // the editor's "d" erases its objects
};

inline constexpr TableFacts kWallFacts{"walls", "wall", true};
inline constexpr TableFacts kDotFacts{"dots", "dot", true};
inline constexpr TableFacts kFaceFacts{"faces", "face", false};

// Calls visit(facts, table...) for walls, dots and faces, in file order, with that table of
// each of `tables`; they may be const.
template <typename Visit, typename... Tables>
void forEachTable(Visit&& visit, Tables&... tables) {
  visit(kWallFacts, tables.walls...);
  visit(kDotFacts, tables.dots...);
  visit(kFaceFacts, tables.faces...);
}

}  // namespace torvik::mapper
