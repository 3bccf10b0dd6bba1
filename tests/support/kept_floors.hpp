#pragma once

// Paint floors kept in a file, so that a test does not search them again on every run: each
// is kept under the hash of everything the search reads, the two terminals, the picture's
// area and the search's own source, so that a change to any of them finds no floor kept.

#include <cstddef>
#include <optional>
#include <string>

#include "support/paint_floor.hpp"
#include "support/terminal_model.hpp"

namespace torvik::testing {

// The hash under which the floor from `before` to `after` is kept.
std::string floorKey(const TerminalModel& before, const TerminalModel& after, Area picture);

// The floor's size kept under `key` in `file`, lines of "KEY SIZE NOTE" and # comments.
std::optional<std::size_t> keptFloor(const std::string& file, const std::string& key);

// Adds a line for the floor to `file`.
void keepFloor(const std::string& file, const std::string& key, std::size_t size,
               const std::string& note);

}  // namespace torvik::testing
