#pragma once

#include <optional>
#include <string>

#include "runtime/screen_grid.hpp"
#include "support/terminal_model.hpp"
#include "terminal/terminal_profile.hpp"

namespace torvik::testing {

// What the modelled terminal can do when it can do no more than `profile` says.
TerminalTraits traitsOf(const terminal::TerminalProfile& profile);

// How a cell of the console must look on a terminal with `profile`.
ModelCell lookOf(const Cell& cell, const terminal::TerminalProfile& profile);

// The first cell of `model` that does not look as `grid` wants, in words; nothing when every
// cell of the picture that fits does and the rest of the terminal is blank in its own colours.
std::optional<std::string> firstMismatch(const TerminalModel& model, const ScreenGrid& grid,
                                         const terminal::TerminalProfile& profile);

}  // namespace torvik::testing
