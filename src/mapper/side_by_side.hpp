#pragma once

#include <string>
#include <string_view>

#include "runtime/screen_grid.hpp"
#include "terminal/terminal_profile.hpp"

namespace torvik::mapper {

// Two pictures next to each other as lines for a terminal of `profile`, under their titles,
// in their colours, with every cell that differs between them in reverse video.
std::string sideBySide(const ScreenGrid& left, const ScreenGrid& right, std::string_view leftTitle,
                       std::string_view rightTitle, const terminal::TerminalProfile& profile);

}  // namespace torvik::mapper
