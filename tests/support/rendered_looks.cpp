/*
 * Works out what a correctly painted terminal shows, so that tests can hold a TerminalModel
 * against the ScreenGrid it should display. A profile feeds both sides: traitsOf() turns it into
 * the limits the model enforces, and lookOf() into the glyph and attributes wanted for one console
 * cell. firstMismatch() walks the model and stops at the first cell that differs from lookOf(), or
 * from a blank beyond the picture.
 */
#include "support/rendered_looks.hpp"

#include "terminal/colour_codes.hpp"
#include "terminal/cp437_glyphs.hpp"
#include "terminal/pc_palette.hpp"

namespace torvik::testing {

using namespace terminal;

namespace {

Colour palette(int index) {
  return {Colour::Kind::indexed, static_cast<std::uint32_t>(index)};
}

Colour colourOf(int pcColour, ColourMode mode) {
  const Rgb rgb = pcColourRgb(pcColour);
  switch (mode) {
    case ColourMode::none:
      return {};
    case ColourMode::eight:
      return palette(terminalColour(pcColour));
    case ColourMode::sixteen:
      // Eight-colour mode drops the difference for PC colours 8 to 15, which lookOf() marks as
      // bold instead; here the offset of 8 carries it.
      return palette(terminalColour(pcColour) + (pcColour >= 8 ? 8 : 0));
    case ColourMode::cube256:
      return palette(nearestCubeEntry(rgb));
    case ColourMode::trueColour:
      // Packed as the model packs SGR 38;2 colours, or equal colours would not compare equal: 170,
      // 85, 0 becomes 0xaa5500.
      return {Colour::Kind::rgb,
              std::uint32_t{rgb.red} << 16 | std::uint32_t{rgb.green} << 8 | rgb.blue};
  }
  return {};
}

}  // namespace

TerminalTraits traitsOf(const TerminalProfile& profile) {
  using Repeat = TerminalTraits::Repeat;
  const Repeat repeat = profile.repeats == Repetition::any          ? Repeat::any
                        : profile.repeats == Repetition::singleByte ? Repeat::singleByte
                                                                    : Repeat::none;
  return {profile.utf8,
          profile.erasesInBackground,
          repeat,
          profile.columnAddress,
          profile.rowAddress,
          profile.columnAddress,
          profile.eraseCharacters,
          profile.wrapsAfterLastColumn};
}

ModelCell lookOf(const Cell& cell, const TerminalProfile& profile) {
  ModelCell look;
  look.known = true;
  if (profile.utf8) {
    look.glyph = cp437ToUnicode(cell.code);
  } else if (cell.code >= 0xb0 && cell.code <= 0xb2 && profile.lineDrawing) {  // all three shades
    look.glyph = U'a';
    // Without the flag this cell would also match a plain letter a.
    look.lineDrawing = true;
  } else {
    look.glyph = static_cast<char32_t>(asciiStandIn(cell.code));
  }
  look.attributes.foreground = colourOf(cell.foreground, profile.colours);
  look.attributes.bold = profile.colours == ColourMode::eight && cell.foreground >= 8;
  if (!profile.backgroundDeferred) {
    look.attributes.background = colourOf(cell.background, profile.colours);
  }
  look.attributes.blink = cell.blink;
  return look;
}

std::optional<std::string> firstMismatch(const TerminalModel& model, const ScreenGrid& grid,
                                         const TerminalProfile& profile) {
  ModelCell outside;
  outside.known = true;
  for (int row = 1; row <= model.rows(); ++row) {
    for (int column = 1; column <= model.columns(); ++column) {
      const bool inPicture = row <= kScreenRows && column <= kScreenColumns;
      const ModelCell wanted = inPicture ? lookOf(grid.at(row, column), profile) : outside;
      const ModelCell& shown = model.at(row, column);
      // An unknown cell never matches and is reported as glyph 0. Picture cells beyond the model's
      // edge are not visited, so a small terminal can still match.
      if (!shown.looksLike(wanted)) {
        return "cell " + std::to_string(row) + "," + std::to_string(column) + " shows " +
               std::to_string(shown.known ? static_cast<std::uint32_t>(shown.glyph) : 0U) +
               ", wanted " + std::to_string(static_cast<std::uint32_t>(wanted.glyph));
      }
    }
  }
  return std::nullopt;
}

}  // namespace torvik::testing
