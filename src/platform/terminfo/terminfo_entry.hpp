#pragma once

#include <string>

#include "terminal/terminal_profile.hpp"

namespace torvik::platform {

// The facts the terminfo database holds for the terminal named `term`, read through the
// system's terminfo library; `found` is false when it has no entry for it.
terminal::TerminfoEntry readTerminfoEntry(const std::string& term);

}  // namespace torvik::platform
