#include "mapper/terminal_picture.hpp"

#include "display/screen_layout.hpp"
#include "terminal/control_sequences.hpp"
#include "terminal/screen_renderer.hpp"

namespace torvik::mapper {

std::string terminalPicture(const ScreenGrid& grid, const terminal::TerminalProfile& profile) {
  terminal::ScreenRenderer renderer(profile);
  std::string out;
  renderer.render(grid, out);
  out += terminal::control::kResetPen;
  out += terminal::control::cursorPosition(layout::kFrameBottomRow + 1, 1);
  return out;
}

}  // namespace torvik::mapper
