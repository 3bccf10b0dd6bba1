/*
 * Turns PC colours into SGR parameters. appendColourParameters branches on the mode to send
 * channel values, a cube entry or a basic colour number, and adds each through appendSgrParameter,
 * which keeps the list separated.
 */
#include "terminal/colour_codes.hpp"

#include <array>
#include <cstdlib>

namespace torvik::terminal {

namespace {

// The six channel values of the cube's steps.
constexpr std::array<int, 6> kCubeSteps = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

// The cube is a product of its channels, so the nearest entry takes the nearest step of each.
int nearestStep(int value) {
  int best = 0;
  for (int step = 1; step < static_cast<int>(kCubeSteps.size()); ++step) {
    const auto distance = [value](int index) {
      return std::abs(kCubeSteps[static_cast<std::size_t>(index)] - value);
    };
    // The strict comparison leaves a tie with the lower step: 115 lies 20 from both 95 and 135 and
    // takes 95.
    if (distance(step) < distance(best)) best = step;
  }
  return best;
}

}  // namespace

int terminalColour(int pcColour) {
  const int low = pcColour & 7;
  // Swaps bits 0 and 2, since the PC has blue lowest and the terminal red: 1 becomes 4, and 6
  // becomes 3.
  return (low & 2) | ((low & 1) << 2) | ((low & 4) >> 2);
}

void appendSgrParameter(std::string& parameters, int value) {
  if (!parameters.empty()) parameters += ';';
  parameters += std::to_string(value);
}

int nearestCubeEntry(Rgb colour) {
  return 16 + 36 * nearestStep(colour.red) + 6 * nearestStep(colour.green) +
         nearestStep(colour.blue);
}

void appendColourParameters(std::string& parameters, ColourMode mode, ColourLayer layer,
                            int pcColour) {
  if (mode == ColourMode::none) return;
  const bool background = layer == ColourLayer::background;
  // Settled before the palette lookup, because -1 is not a PC colour.
  if (pcColour == kDefaultColour) {
    appendSgrParameter(parameters, background ? 49 : 39);
    return;
  }
  const Rgb rgb = pcColourRgb(pcColour);
  switch (mode) {
    case ColourMode::trueColour:
      appendSgrParameter(parameters, background ? 48 : 38);
      appendSgrParameter(parameters, 2);
      appendSgrParameter(parameters, rgb.red);
      appendSgrParameter(parameters, rgb.green);
      appendSgrParameter(parameters, rgb.blue);
      return;
    case ColourMode::cube256:
      appendSgrParameter(parameters, background ? 48 : 38);
      appendSgrParameter(parameters, 5);
      appendSgrParameter(parameters, nearestCubeEntry(rgb));
      return;
    default:
      break;
  }
  // Only a foreground gets the bright base: in sixteen colours, PC colour 12 gives 91 as
  // foreground but 41 as background.
  const bool bright = pcColour >= 8 && mode == ColourMode::sixteen;
  const int base = background ? 40 : bright ? 90 : 30;
  appendSgrParameter(parameters, base + terminalColour(pcColour));
}

}  // namespace torvik::terminal
