#pragma once

#include <string_view>

namespace torvik::mapper {

// Calls visit(name, table) for walls, dots and faces, in file order; Tables may be const.
template <typename Tables, typename Visit>
void forEachTable(Tables& tables, Visit&& visit) {
  visit(std::string_view("walls"), tables.walls);
  visit(std::string_view("dots"), tables.dots);
  visit(std::string_view("faces"), tables.faces);
}

}  // namespace torvik::mapper
