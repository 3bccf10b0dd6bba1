#pragma once

#include <string>

#include "runtime/screen_grid.hpp"

namespace torvik::terminal {

// The picture uses rows 1 to 23 only: nothing is ever drawn on the screen's last two rows.
inline constexpr int kLeastRows = kScreenRows - 2;
inline constexpr int kLeastColumns = kScreenColumns;

bool fitsThePicture(int rows, int columns) noexcept;

// The bytes that blank a terminal of `rows` by `columns` and show, centred, that it is too
// small for the picture and by how much. The words wrap to the width; what does not fit on a
// very small terminal is left out.
std::string sizeNotice(int rows, int columns);

}  // namespace torvik::terminal
