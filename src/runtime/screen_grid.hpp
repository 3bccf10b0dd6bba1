#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace torvik {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 40;

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool blink = false;
  friend bool operator==(const Cell&, const Cell&) = default;
};
// Cells compare as their bytes, which only a cell without padding allows.
static_assert(std::has_unique_object_representations_v<Cell>);

// The 40x25 cells of the console, addressed from row 1, column 1.
class ScreenGrid {
 public:
  Cell& at(int row, int column) { return cells_[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  void fill(const Cell& cell) { cells_.fill(cell); }
  // Compared as bytes: a pass rewrites the whole picture, and every poll compares it.
  friend bool operator==(const ScreenGrid& one, const ScreenGrid& other) noexcept {
    return std::memcmp(one.cells_.data(), other.cells_.data(), sizeof one.cells_) == 0;
  }
  bool sameRow(const ScreenGrid& other, int row) const noexcept {
    return std::memcmp(&at(row, 1), &other.at(row, 1), sizeof(Cell) * kScreenColumns) == 0;
  }

 private:
  // Nothing checks the range, so callers keep to rows 1..25 and columns 1..40: row 2, column 1
  // gives 40, and the last cell gives 999.
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>(row - 1) * std::size_t{kScreenColumns} +
           static_cast<std::size_t>(column - 1);
  }
  std::array<Cell, std::size_t{kScreenRows} * std::size_t{kScreenColumns}> cells_{};
};

}  // namespace torvik
