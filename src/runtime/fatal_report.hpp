#pragma once

#include <string>

#include "runtime/console.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik {

// "<message> in module TORVIK   at address SSSS:OOOO"
std::string reportLine(const FatalError& failure);

// Writes the one-line report, waits for a key when the user sits at the console, and
// gives the console back. The open files are closed by the time the failure gets here.
void reportFatalError(Console& console, const FatalError& failure) noexcept;

}  // namespace torvik
