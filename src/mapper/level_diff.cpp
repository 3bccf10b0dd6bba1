/*
 * Compares two levels table by table and puts each changed slot into words. Slots are matched by
 * index alone, so an object that went from slot 2 to slot 5 reads as one that disappeared and one
 * that appeared.
 */
#include "mapper/level_diff.hpp"

#include <bit>
#include <cstdint>
#include <string_view>

#include "mapper/float_text.hpp"

namespace torvik::mapper {

namespace {

struct Slot {
  float column;
  float row;
  bool isObject() const { return !isFreeSlot(column, row); }
  std::string text() const { return positionText(column, row); }
  // Compares bits rather than values: 0 and -0 count as a change, and a NaN equals itself, which
  // it would not with == on floats.
  friend bool operator==(const Slot& a, const Slot& b) {
    return std::bit_cast<std::uint32_t>(a.column) == std::bit_cast<std::uint32_t>(b.column) &&
           std::bit_cast<std::uint32_t>(a.row) == std::bit_cast<std::uint32_t>(b.row);
  }
};

std::string change(std::size_t index, const Slot& before, const Slot& after) {
  std::string line = "  slot " + std::to_string(index);
  if (!before.isObject() && after.isObject()) return line + " appeared at " + after.text();
  if (before.isObject() && !after.isObject()) {
    return line + " disappeared from " + before.text();
  }
  if (before.isObject()) {
    return line + " moved from " + before.text() + " to " + after.text();
  }
  // Both slots are free here but differ in their numbers, so the change is still told.
  return line + " stays free, " + before.text() + " became " + after.text();
}

}  // namespace

std::vector<std::string> levelDifferences(const LevelTables& before, const LevelTables& after) {
  std::vector<std::string> lines;
  const auto compare = [&lines](const ObjectKind& kind, const auto& old, const auto& now) {
    bool headed = false;
    for (std::size_t index = 0; index < old.columns.size(); ++index) {
      const Slot was{old.columns[index], old.rows[index]};
      const Slot is{now.columns[index], now.rows[index]};
      if (was == is) continue;
      // The heading waits for the first changed slot, so a table without changes adds no line.
      if (!headed) lines.push_back(std::string(kind.name) + ":");
      headed = true;
      lines.push_back(change(index, was, is));
    }
  };
  forEachKind(compare, before, after);
  return lines;
}

}  // namespace torvik::mapper
