/*
 * Checks the PNG and SVG forms of one small picture, which objectsInARow builds from fresh tables.
 * The PNG is decoded again with libpng and cut into character cells, whose colours and lit pixels
 * are then compared. The SVG is searched as text for the exact element that each glyph should
 * give. Sizes follow from a grid of 40 columns and 25 rows.
 */
#include <png.h>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "mapper/loaded_picture.hpp"
#include "mapper/mapper_program.hpp"
#include "mapper/png_picture.hpp"
#include "mapper/svg_picture.hpp"
#include "project_levels.hpp"
#include "terminal/pc_palette.hpp"

namespace torvik::mapper {
namespace {

using testing::fileBytes;
using testing::freshTables;
using testing::put;

constexpr terminal::Rgb kBlack = terminal::kPcPalette[0];
constexpr terminal::Rgb kBrown = terminal::kPcPalette[6];
constexpr terminal::Rgb kLightGrey = terminal::kPcPalette[7];
constexpr terminal::Rgb kLightGreen = terminal::kPcPalette[10];
constexpr terminal::Rgb kLightRed = terminal::kPcPalette[12];
constexpr terminal::Rgb kYellow = terminal::kPcPalette[14];

// A wall, a dot and a face next to each other on row 10.
ScreenGrid objectsInARow() {
  // put takes the column before the row, while the cell helpers below take the row first: the wall
  // at (5, 10) is cell(10, 5).
  LevelTables tables = freshTables();
  put(tables.walls, 0, 5.0F, 10.0F);
  put(tables.dots, 0, 6.0F, 10.0F);
  put(tables.faces, 0, 7.0F, 10.0F);
  return loadedPicture(tables);
}

// Throws with the parser's reason, so a test stops at the font and not later at a picture drawn
// with it.
PsfFont fontAt(const std::string& path) {
  std::string problem;
  std::optional<PsfFont> font = PsfFont::parse(fileBytes(path), problem);
  if (!font) throw std::runtime_error(path + ": " + problem);
  return *font;
}

// A PNG decoded with libpng: RGB pixels, row by row.
struct Decoded {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  std::vector<std::uint8_t> pixels;

  terminal::Rgb at(std::size_t x, std::size_t y) const {
    // Pixels lie row by row, three bytes each: in an image 320 wide, x = 2 and y = 1 start at byte
    // (320 + 2) * 3 = 966.
    const std::size_t i = (y * width + x) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

Decoded decode(const std::string& png) {
  png_image image{};
  // libpng's simplified reader wants a zeroed structure with the version set before the first
  // call.
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    throw std::runtime_error(image.message);
  }
  // The format must be set before PNG_IMAGE_SIZE is used, as the size depends on it. Whatever the
  // file stores, libpng then converts to three bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  Decoded decoded{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means rows without padding, which Decoded::at relies on.
  if (png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr) == 0) {
    throw std::runtime_error(image.message);
  }
  return decoded;
}

// Keeps colour and shape apart, so that two glyphs can be compared by shape even when their
// colours differ.
struct CellPixels {
  std::set<std::tuple<int, int, int>> colours;
  std::vector<bool> lit;  // not black, pixel by pixel
};

// Row and column count from 1. With cells of 8 by 16, row 10 and column 5 start at pixel x = 32, y
// = 144.
CellPixels cellPixels(const Decoded& image, int row, int column, std::size_t cellWidth,
                      std::size_t cellHeight) {
  CellPixels cell;
  for (std::size_t y = 0; y < cellHeight; ++y) {
    for (std::size_t x = 0; x < cellWidth; ++x) {
      const terminal::Rgb pixel = image.at(static_cast<std::size_t>(column - 1) * cellWidth + x,
                                           static_cast<std::size_t>(row - 1) * cellHeight + y);
      cell.colours.insert({pixel.red, pixel.green, pixel.blue});
      cell.lit.push_back(pixel != kBlack);
    }
  }
  return cell;
}

// Gives the same kind of set as CellPixels::colours, so the order in which a test lists its
// colours does not matter.
std::set<std::tuple<int, int, int>> colours(std::initializer_list<terminal::Rgb> list) {
  std::set<std::tuple<int, int, int>> set;
  for (const terminal::Rgb& c : list) set.insert({c.red, c.green, c.blue});
  return set;
}

TEST(PngPicture, DecodesToTheEditorsColoursAndGlyphsCellForCell) {
  const PsfFont font = fontAt(defaultFontPaths().front());
  std::string error;
  const std::optional<std::string> png = pngPicture(objectsInARow(), font, 1, error);
  ASSERT_TRUE(png) << error;
  const Decoded image = decode(*png);
  // At scale 1 the image is 320 by 400 pixels.
  ASSERT_EQ(image.width, 40U * 8);
  ASSERT_EQ(image.height, 25U * 16);

  const auto cell = [&](int row, int column) { return cellPixels(image, row, column, 8, 16); };
  const CellPixels frame = cell(2, 1);
  const CellPixels wall = cell(10, 5);
  const CellPixels dot = cell(10, 6);
  const CellPixels face = cell(10, 7);
  EXPECT_EQ(frame.colours, colours({kBlack, kBrown}));
  EXPECT_EQ(wall.colours, colours({kBlack, kBrown}));
  EXPECT_EQ(dot.colours, colours({kBlack, kLightGreen}));
  EXPECT_EQ(face.colours, colours({kBlack, kLightRed}));
  EXPECT_EQ(cell(1, 1).colours, colours({kBlack, kLightGrey}));  // "S" of "Score:"
  EXPECT_EQ(cell(12, 20).colours, colours({kBlack, kYellow}));   // the start marker
  // The cell right of the face holds no object, so nothing but background may show there.
  EXPECT_EQ(cell(10, 8).colours, colours({kBlack}));

  EXPECT_EQ(wall.lit, frame.lit);  // both the shade glyph
  EXPECT_NE(dot.lit, wall.lit);
  EXPECT_NE(face.lit, dot.lit);
  // Colour alone would not reveal swapped glyphs; the dot must also light fewer pixels than the
  // face.
  EXPECT_LT(std::count(dot.lit.begin(), dot.lit.end(), true),
            std::count(face.lit.begin(), face.lit.end(), true));
}

TEST(PngPicture, ScalesEveryFontPixelAndTakesTheFontsOwnCellSize) {
  const PsfFont vga = fontAt(defaultFontPaths().front());
  const PsfFont large = fontAt("/usr/share/consolefonts/Uni2-Terminus32x16.psf.gz");  // PSF 2
  std::string error;
  // value() throws when no picture was made, which fails the test here.
  const Decoded scaled = decode(pngPicture(objectsInARow(), vga, 3, error).value());
  const Decoded once = decode(pngPicture(objectsInARow(), vga, 1, error).value());
  ASSERT_EQ(scaled.width, 3 * once.width);
  ASSERT_EQ(scaled.height, 3 * once.height);
  // The steps 7 and 5 are not multiples of 3, so the samples fall on all three offsets inside an
  // enlarged pixel: x = 0, 5, 10 leave 0, 2, 1. The scaled pixel (5, 7) must equal the single
  // pixel (1, 2).
  for (std::size_t y = 0; y < scaled.height; y += 7) {
    for (std::size_t x = 0; x < scaled.width; x += 5) {
      ASSERT_EQ(scaled.at(x, y), once.at(x / 3, y / 3)) << x << "," << y;
    }
  }

  const Decoded terminus = decode(pngPicture(objectsInARow(), large, 1, error).value());
  // Cells of 16 by 32 give 640 by 800 at scale 1, so the size here comes from the font and not
  // from the scale.
  ASSERT_EQ(terminus.width, 40U * 16);
  ASSERT_EQ(terminus.height, 25U * 32);
  EXPECT_EQ(cellPixels(terminus, 10, 7, 16, 32).colours, colours({kBlack, kLightRed}));
}

TEST(SvgPicture, WritesEachGlyphInItsCellAndColour) {
  const std::string svg = svgPicture(objectsInARow(), 2);
  // Scale 2 doubles only the outer size. The viewBox stays at 320 by 400, so the glyph positions
  // below are unscaled.
  EXPECT_NE(svg.find("width=\"640\" height=\"800\" viewBox=\"0 0 320 400\""), std::string::npos);
  // The text's y is its baseline, 12 units below the top of the cell: row 10, column 5 gives x =
  // 32 and y = 9 * 16 + 12 = 156.
  const auto glyph = [](int row, int column, const char* colour, const char* text) {
    return "<text x=\"" + std::to_string((column - 1) * 8) + "\" y=\"" +
           std::to_string((row - 1) * 16 + 12) +
           "\" textLength=\"8\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + colour + "\">" + text +
           "</text>";
  };
  EXPECT_NE(svg.find(glyph(10, 5, "#AA5500", "\u2592")), std::string::npos);
  EXPECT_NE(svg.find(glyph(10, 6, "#55FF55", ".")), std::string::npos);
  EXPECT_NE(svg.find(glyph(10, 7, "#FF5555", "\u263B")), std::string::npos);
  EXPECT_NE(svg.find(glyph(12, 20, "#FFFF55", "S")), std::string::npos);
  // The frame (120 cells), the status line's 21 glyphs, three objects and the start marker.
  std::size_t texts = 0;
  for (std::size_t at = svg.find("<text"); at != std::string::npos;
       at = svg.find("<text", at + 1)) {
    ++texts;
  }
  EXPECT_EQ(texts, 120U + 21 + 3 + 1);
}

}  // namespace
}  // namespace torvik::mapper
