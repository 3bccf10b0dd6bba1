#pragma once

#include <string>

#include "terminal/pc_palette.hpp"
#include "terminal/terminal_profile.hpp"

namespace torvik::terminal {

inline constexpr int kDefaultColour = -1;  // the terminal's own foreground or background

enum class ColourLayer { foreground, background };

// The terminal's colour number 0..7 for the PC colour 0..15 (its low three bits, reordered).
int terminalColour(int pcColour);

// Appends `value` to the SGR parameters in `parameters`, after a separator if any are there.
void appendSgrParameter(std::string& parameters, int value);

// The entry 16..231 of the 256-colour cube nearest to `colour`.
int nearestCubeEntry(Rgb colour);

// Appends the SGR parameters that give `layer` the PC colour `pcColour` (or kDefaultColour)
// in `mode`, separated from what `parameters` already holds; nothing in ColourMode::none. In
// ColourMode::eight a bright foreground comes out as its dark twin, for bold to brighten.
void appendColourParameters(std::string& parameters, ColourMode mode, ColourLayer layer,
                            int pcColour);

}  // namespace torvik::terminal
