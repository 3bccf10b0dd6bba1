#pragma once

#include <string>

#include "editor/rescue.hpp"
#include "levelfile/file_system.hpp"
#include "levelfile/level_file.hpp"
#include "runtime/console.hpp"

namespace torvik {

struct ProgramSettings {
  std::string levelFile{kLevelFileName};
  RescueDirectories rescueDirectories;
};

// Runs the editor and turns its way of ending into the exit status: 0 after the save and at
// the end of redirected input, 1 after a fatal error, which is reported here, and 128 plus
// the number of a signal that ended it. A level with unsaved edits is rescued when the save
// fails or a signal meant to end the editor came.
int runProgram(Console& console, FileSystem& files, const ProgramSettings& settings = {}) noexcept;

}  // namespace torvik
