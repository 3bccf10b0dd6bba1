#pragma once

#include "levelfile/file_system.hpp"
#include "runtime/console.hpp"

namespace torvik {

// Runs the editor and turns its way of ending into the exit status: 0 after the save and at
// the end of redirected input, 1 after a fatal error, which is reported here.
int runProgram(Console& console, FileSystem& files) noexcept;

}  // namespace torvik
