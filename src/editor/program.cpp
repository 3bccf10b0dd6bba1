#include "editor/program.hpp"

#include <chrono>
#include <csignal>
#include <string_view>

#include "editor/editor.hpp"
#include "runtime/fatal_report.hpp"

namespace torvik {

namespace {

std::string signalName(int number) {
  switch (number) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(number);
  }
}

// Keeps a level with unsaved edits in a file of its own and says on standard error where,
// after `why`, which says what ended the run ("" when standard error has said so already).
void rescueEdits(Console& console, FileSystem& files, const ProgramSettings& settings,
                 const EditorState& state, std::string_view why) {
  if (!levelChanged(state)) return;
  const RescueOutcome outcome =
      rescueLevel(files, settings.levelFile, toFileOrder(state.tables), settings.rescueDirectories,
                  std::chrono::system_clock::now());
  for (const FatalError& refusal : outcome.refusals) console.writeErrorLine(plainWords(refusal));
  std::string line = std::string(kProgramName) + ": " + std::string(why);
  line += outcome.path ? "the unsaved level is kept in " + *outcome.path
                       : "the unsaved level could be kept nowhere and is lost";
  console.writeErrorLine(line);
}

// Says, once the terminal is back, where the level that the save replaced went.
void tellPreviousLevel(Console& console, const std::string& levelFile,
                       const PreviousLevel& previous) {
  if (previous.lost) console.writeErrorLine(plainWords(*previous.lost));
  if (previous.keptIn) {
    console.writeErrorLine(std::string(kProgramName) + ": the previous " + levelFile +
                           " is kept in " + *previous.keptIn);
  }
}

void writeAll(ByteSink& sink, std::string_view text) {
  sink.write(text);
  sink.flush();
}

// For standard error, which has nobody left to tell when it fails.
void writeQuietly(ByteSink& errors, std::string_view text) noexcept {
  try {
    writeAll(errors, text);
  } catch (const FatalError&) {
    // Standard error refused the text; the exit status still tells.
  }
}

}  // namespace

int runProgram(Console& console, FileSystem& files, const ProgramSettings& settings) noexcept {
  EditorState state;
  PreviousLevel previous;
  try {
    try {
      previous = runEditor(console, files, settings.levelFile, state);
    } catch (const InputEnded&) {
      // An ordinary end: the tables are not saved.
    }
    // Output that cannot be written out is a failure like any other, after a save too.
    console.finishOutput();
  } catch (const EndedBySignal& ended) {
    console.restoreConsole();
    if (ended.rescues()) {
      rescueEdits(console, files, settings, state, "ended by " + signalName(ended.signal()) + "; ");
    }
    return 128 + ended.signal();
  } catch (const FatalError& failure) {
    int status = 1;
    try {
      reportFatalError(console, failure);
    } catch (const EndedBySignal& ended) {
      status = 128 + ended.signal();  // during the wait for a key
    }
    if (failure.activity() == Activity::saving) rescueEdits(console, files, settings, state, "");
    tellPreviousLevel(console, settings.levelFile, previous);
    return status;
  }
  console.restoreConsole();
  tellPreviousLevel(console, settings.levelFile, previous);
  return 0;
}

void tellPictureGoesToOutput(ByteSink& errors) noexcept {
  writeQuietly(errors, std::string(kProgramName) +
                           ": standard output is not a terminal: the picture goes there as "
                           "text, and the keys come from the terminal\n");
}

int answerCommandLine(const CommandLine& command, ByteSink& output, ByteSink& errors) noexcept {
  if (command.request == Request::misuse) {
    writeQuietly(errors, std::string(kProgramName) + ": " + command.problem + "\n" + usageText());
    return 2;
  }
  try {
    writeAll(output, command.request == Request::help ? helpText() : versionText());
  } catch (const FatalError& failure) {
    writeQuietly(errors, plainWords(failure) + "\n");
    return 1;
  }
  return 0;
}

}  // namespace torvik
