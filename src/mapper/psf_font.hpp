#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace torvik::mapper {

// The most bytes a font may have, packed or unpacked: far more than any console font holds.
inline constexpr std::size_t kLargestFontBytes = std::size_t{16} * 1024 * 1024;
// The largest glyphs a console font has: those of the largest that the Linux console takes.
inline constexpr int kWidestGlyph = 64;
inline constexpr int kTallestGlyph = 128;

// A bitmap console font in PSF form (version 1 or 2, plain or gzip-compressed), as the
// Linux console and Debian's console fonts use it.
class PsfFont {
 public:
  // The font in `bytes`; nothing when they are not a font of a form this reads, or one
  // larger than a console font can be, and then `problem` says which.
  static std::optional<PsfFont> parse(std::string_view bytes, std::string& problem);

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }

  // The glyph index that shows `character`, if the font has one.
  std::optional<std::size_t> glyphFor(char32_t character) const;

  // Whether pixel (x, y) of glyph `glyph` is lit; (0, 0) is the top left.
  bool lit(std::size_t glyph, int x, int y) const noexcept;

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t glyphCount_ = 0;
  std::size_t bytesPerRow_ = 0;
  std::size_t bytesPerGlyph_ = 0;
  std::vector<std::uint8_t> bitmaps_;
  std::unordered_map<char32_t, std::size_t> glyphOf_;  // empty: glyph index is the code
};

}  // namespace torvik::mapper
