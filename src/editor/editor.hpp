#pragma once

#include "levelfile/file_system.hpp"
#include "runtime/console.hpp"

namespace torvik {

// The whole run: start-up, the load question, the main loop until Esc, and the save.
// Failures leave as FatalError, the end of redirected input as InputEnded.
void runEditor(Console& console, FileSystem& files);

}  // namespace torvik
