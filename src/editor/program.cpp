#include "editor/program.hpp"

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
      rescueLevel(files, settings.levelFile, toFileOrder(state.tables), settings.rescueDirectories);
  for (const FatalError& refusal : outcome.refusals) console.writeErrorLine(plainWords(refusal));
  std::string line = std::string(kProgramName) + ": " + std::string(why);
  line += outcome.path ? "the unsaved level is kept in " + *outcome.path
                       : "the unsaved level could be kept nowhere and is lost";
  console.writeErrorLine(line);
}

}  // namespace

int runProgram(Console& console, FileSystem& files, const ProgramSettings& settings) noexcept {
  EditorState state;
  try {
    runEditor(console, files, settings.levelFile, state);
  } catch (const InputEnded&) {
    // An ordinary end: the tables are not saved.
  } catch (const EndedBySignal& ended) {
    console.restoreConsole();
    if (ended.rescues()) {
      rescueEdits(console, files, settings, state, "ended by " + signalName(ended.signal()) + "; ");
    }
    return 128 + ended.signal();
  } catch (const FatalError& failure) {
    reportFatalError(console, failure);
    if (failure.activity() == Activity::saving) rescueEdits(console, files, settings, state, "");
    return 1;
  }
  console.restoreConsole();
  return 0;
}

}  // namespace torvik
