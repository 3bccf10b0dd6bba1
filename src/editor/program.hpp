#pragma once

#include <string>

#include "editor/command_line.hpp"
#include "editor/rescue.hpp"
#include "levelfile/file_system.hpp"
#include "levelfile/level_file.hpp"
#include "runtime/byte_stream.hpp"
#include "runtime/console.hpp"
#include "runtime/held_notices.hpp"

namespace torvik {

struct ProgramSettings {
  std::string levelFile{kLevelFileName};
  RescueDirectories rescueDirectories;
  long processId = 0;                  // this run's, as a journal names it to a second editor
  bool recover = false;                // J loads the edits of an editor that ended without saving
  HeldNotices* fileNotices = nullptr;  // what the file system's work had to say, said at the end
};

// Runs the editor and turns its way of ending into the exit status: 0 after the save and at
// the end of redirected input, 1 after a fatal error, which is reported here, and 128 plus
// the number of a signal that ended it. A level with unsaved edits is rescued when the save
// fails or a signal meant to end the editor came. On a terminal the run keeps a journal of
// the level, rescues the one that an editor which ended unseen left, and refuses a level that
// another editor is editing.
int runProgram(Console& console, FileSystem& files, const ProgramSettings& settings = {}) noexcept;

// Tells, in one line on `errors`, that the picture goes to standard output as text while the
// keys come from the terminal: without it the terminal shows nothing but waits for keys.
void tellPictureGoesToOutput(ByteSink& errors) noexcept;

// Answers a command line that asks for the help, the version, or that is misused: the help
// or the version on `output` with exit status 0, or the usage on `errors` with status 2.
int answerCommandLine(const CommandLine& command, ByteSink& output, ByteSink& errors) noexcept;

}  // namespace torvik
