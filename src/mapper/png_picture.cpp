/*
 * Paints the screen grid into a canvas of palette indices and has libpng encode that canvas in
 * memory as a colour-mapped PNG. pngPicture derives the size of a cell from the font and the
 * scale, and drawCell fills one square for each font pixel. Colours stay indices throughout; the
 * palette itself is handed over only in the final call.
 */
#include "mapper/png_picture.hpp"

#include <png.h>

#include <algorithm>
#include <vector>

#include "mapper/cell_glyphs.hpp"
#include "terminal/cp437_glyphs.hpp"
#include "terminal/pc_palette.hpp"

namespace torvik::mapper {

namespace {

static_assert(sizeof(terminal::Rgb) == 3, "libpng reads the palette as packed RGB triples");

// The glyph of the code's own character, else of the character that stands in for it.
std::optional<std::size_t> glyphOf(const PsfFont& font, std::uint8_t code) {
  if (auto glyph = font.glyphFor(terminal::cp437ToUnicode(code))) return glyph;
  return font.glyphFor(static_cast<unsigned char>(terminal::asciiStandIn(code)));
}

// The picture as indices into the PC palette, one byte per pixel.
class Canvas {
 public:
  Canvas(std::size_t width, std::size_t height) : width_(width), pixels_(width * height, 0) {}

  // Does not check bounds: the square must lie inside the canvas, as it does for the positions
  // pngPicture computes.
  void fill(std::size_t x, std::size_t y, std::size_t size, std::uint8_t colour) {
    for (std::size_t row = y; row < y + size; ++row) {
      std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(row * width_ + x), size, colour);
    }
  }
  const std::vector<std::uint8_t>& pixels() const noexcept { return pixels_; }

 private:
  std::size_t width_;
  std::vector<std::uint8_t> pixels_;
};

void drawCell(Canvas& canvas, const PsfFont& font, const Cell& cell, std::size_t left,
              std::size_t top, std::size_t scale) {
  // The mask keeps the index between 0 and 15.
  const auto background = static_cast<std::uint8_t>(cell.background & 15);
  const auto foreground = static_cast<std::uint8_t>(cell.foreground & 15);
  const std::optional<std::size_t> glyph =
      isBlankCell(cell) ? std::nullopt : glyphOf(font, cell.code);
  for (int y = 0; y < font.height(); ++y) {
    for (int x = 0; x < font.width(); ++x) {
      const bool lit = glyph && font.lit(*glyph, x, y);
      canvas.fill(left + static_cast<std::size_t>(x) * scale,
                  top + static_cast<std::size_t>(y) * scale, scale, lit ? foreground : background);
    }
  }
}

}  // namespace

std::optional<std::string> pngPicture(const ScreenGrid& grid, const PsfFont& font, int scale,
                                      std::string& error) {
  const auto pixelSize = static_cast<std::size_t>(scale);
  const std::size_t cellWidth = static_cast<std::size_t>(font.width()) * pixelSize;
  const std::size_t cellHeight = static_cast<std::size_t>(font.height()) * pixelSize;
  const std::size_t width = cellWidth * kScreenColumns;
  const std::size_t height = cellHeight * kScreenRows;
  Canvas canvas(width, height);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      // Grid positions count from 1 and pixels from 0: with an 8 pixel wide font at scale 2,
      // column 3 starts at (3 - 1) * 16 = 32.
      drawCell(canvas, font, grid.at(row, column), static_cast<std::size_t>(column - 1) * cellWidth,
               static_cast<std::size_t>(row - 1) * cellHeight, pixelSize);
    }
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = terminal::kPcPalette.size();
  // One byte per pixel and no padding make the row stride equal to the width.
  const auto stride = static_cast<png_int_32>(width);
  // An upper bound for the encoded size, so one call suffices; libpng then sets `size` to the
  // bytes written, and the resize below cuts off the rest.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string bytes(size, '\0');
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, canvas.pixels().data(), stride,
                                terminal::kPcPalette.data()) == 0) {
    error = image.message;
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace torvik::mapper
