#include "mapper/terminal_picture.hpp"

#include "display/screen_layout.hpp"
#include "terminal/control_sequences.hpp"
#include "terminal/screen_renderer.hpp"

namespace torvik::mapper {

std::string terminalPicture(const ScreenGrid& grid, const terminal::TerminalProfile& profile) {
  // The terminal may be wider than the picture, so nothing waits to wrap after column 40.
  terminal::TerminalProfile unknownWidth = profile;
  unknownWidth.wrapsAfterLastColumn = false;
  terminal::ScreenRenderer renderer(unknownWidth);
  std::string out;
  renderer.render(grid, out);
  out += terminal::control::kResetPen;
  out += terminal::control::cursorPosition(layout::kFrameBottomRow + 1, 1);
  return out;
}

}  // namespace torvik::mapper
