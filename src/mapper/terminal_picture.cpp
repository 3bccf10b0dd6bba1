#include "mapper/terminal_picture.hpp"

#include "display/screen_layout.hpp"
#include "terminal/screen_renderer.hpp"

namespace torvik::mapper {

std::string terminalPicture(const ScreenGrid& grid, const terminal::TerminalProfile& profile) {
  terminal::ScreenRenderer renderer(profile);
  std::string out;
  renderer.render(grid, out);
  out += "\x1b[0m\x1b[";
  out += std::to_string(layout::kFrameBottomRow + 1);
  out += ";1H";
  return out;
}

}  // namespace torvik::mapper
