#pragma once

#include <string>

#include "runtime/screen_grid.hpp"

namespace torvik::terminal {

inline constexpr int kLeastRows = kScreenRows - 1;  // the picture never uses the last row
inline constexpr int kLeastColumns = kScreenColumns;

bool fitsThePicture(int rows, int columns) noexcept;

// The bytes that blank a terminal of `rows` by `columns` and show, centred, that it is too
// small for the picture and by how much. The words wrap to the width; what does not fit on a
// very small terminal is left out.
std::string sizeNotice(int rows, int columns);

}  // namespace torvik::terminal
