// Reads arbitrary bytes as a console font: a font that is read has glyphs of a size a console
// font can have, and every pixel of every glyph that a code page 437 character finds can be
// read; bytes that are no font say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "mapper/psf_font.hpp"
#include "terminal/cp437_glyphs.hpp"

using torvik::mapper::PsfFont;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string problem;
  const std::optional<PsfFont> font =
      PsfFont::parse(std::string_view(reinterpret_cast<const char*>(data), size), problem);
  if (!font) {
    if (problem.empty()) std::abort();
    return 0;
  }
  if (!problem.empty()) std::abort();
  if (font->width() < 1 || font->width() > torvik::mapper::kWidestGlyph || font->height() < 1 ||
      font->height() > torvik::mapper::kTallestGlyph) {
    std::abort();
  }
  unsigned lit = 0;
  for (unsigned code = 0; code < 256; ++code) {
    const auto glyph =
        font->glyphFor(torvik::terminal::cp437ToUnicode(static_cast<std::uint8_t>(code)));
    if (!glyph) continue;
    for (int y = 0; y < font->height(); ++y) {
      for (int x = 0; x < font->width(); ++x) lit += font->lit(*glyph, x, y) ? 1 : 0;
    }
  }
  // Keeps the reads from being optimised away; a glyph has at most 64x128 pixels.
  if (lit > 256U * 64 * 128) std::abort();
  return 0;
}
