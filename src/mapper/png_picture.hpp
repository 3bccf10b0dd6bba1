#pragma once

#include <optional>
#include <string>

#include "mapper/psf_font.hpp"
#include "runtime/screen_grid.hpp"

namespace torvik::mapper {

// Every cell drawn with `font`'s glyph for its code page 437 character, in the cell's PC
// colours, each font pixel `scale` by `scale` image pixels. The PNG file's bytes, or nothing
// when libpng refused, and then `problem` holds its message.
std::optional<std::string> pngPicture(const ScreenGrid& grid, const PsfFont& font, int scale,
                                      std::string& problem);

}  // namespace torvik::mapper
