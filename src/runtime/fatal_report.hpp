#pragma once

#include <string>
#include <string_view>

#include "runtime/console.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik {

// The name that begins every line the program writes to standard error.
inline constexpr std::string_view kProgramName = "torvik";

// "<message> in module TORVIK   at address SSSS:OOOO"
std::string reportLine(const FatalError& failure);

// What the program was doing, and on which file: "cannot save level.map".
std::string failedActivity(const FatalError& failure);

// Why, in words: the system's reason, else the program's own; empty when neither says more
// than the error's message.
std::string failureReason(const FatalError& failure);

// The failure in words for standard error: the program, what it was doing, the file, why,
// then the report line in parentheses, as in
// "torvik: cannot save level.map: No space left on device (Disk full in module ...)".
std::string plainWords(const FatalError& failure);

// Writes the one-line report, waits for a key when the user sits at the console, gives the
// console back, and then writes the plain words to standard error. The open files are closed
// by the time the failure gets here. Throws EndedBySignal once all that is done when a signal
// ended the wait for a key.
void reportFatalError(Console& console, const FatalError& failure);

}  // namespace torvik
