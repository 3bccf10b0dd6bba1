#include "editor/program.hpp"

#include <chrono>
#include <csignal>
#include <optional>
#include <string_view>

#include "editor/editor.hpp"
#include "editor/journal.hpp"
#include "editor/recovery.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/notice_lines.hpp"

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

// Says, once the terminal is back, what the file system's work had to say.
void tellFileNotices(Console& console, HeldNotices* notices) {
  if (notices == nullptr) return;
  for (const std::string& words : notices->take()) {
    console.writeErrorLine(std::string(kProgramName) + ": " + words);
  }
}

// Keeps a level with unsaved edits in a file of its own and says on standard error where,
// after `why`, which says what ended the run ("" when standard error has said so already).
// Returns whether the level is kept: unedited, or in the rescue.
bool rescueEdits(Console& console, RescuePlaces& files, const ProgramSettings& settings,
                 const EditorState& state, std::string_view why) {
  if (!levelChanged(state)) return true;
  const RescueOutcome outcome =
      rescueLevel(files, settings.levelFile, toFileOrder(state.tables), settings.rescueDirectories,
                  std::chrono::system_clock::now());
  for (const FatalError& refusal : outcome.refusals) console.writeErrorLine(plainWords(refusal));
  tellFileNotices(console, settings.fileNotices);
  std::string line = std::string(kProgramName) + ": " + std::string(why);
  line += outcome.path ? "the unsaved level is kept in " + *outcome.path
                       : "the unsaved level could be kept nowhere and is lost";
  console.writeErrorLine(line);
  return outcome.path.has_value();
}

// Says, once the terminal is back, where the level that the save replaced went.
void tellPreviousLevel(Console& console, const std::string& levelFile,
                       const PreviousLevel& previous) {
  if (previous.lost) console.writeErrorLine(plainWords(*previous.lost));
  if (previous.changedOnDisk) {
    std::string line = std::string(kProgramName) + ": " + levelFile +
                       " had changed on disk since the editor read it";
    if (previous.keptIn)
      line += "; the version that the save replaced is kept in " + *previous.keptIn;
    console.writeErrorLine(line);
  } else if (previous.keptIn) {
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

// Ends the journal, which goes once the level is `kept`, and says, now that the terminal is
// back, what the start found of journals: said before, it would stay on the terminal's
// normal screen behind the editor's, and show twice at the end.
void endJournal(Console& console, EditJournal& journal, bool kept) {
  const std::string trouble = journal.end(kept);
  for (const std::string& line : journal.lines()) console.writeErrorLine(line);
  if (!trouble.empty()) console.writeErrorLine(trouble);
}

// Before the terminal is taken: a second editor of the level is refused here.
// A run that keeps no journal asks no time: it names itself in no journal and rescues none.
void startJournal(Console& console, const ProgramSettings& settings, EditJournal& journal) {
  const bool keep = console.isInteractive();
  const auto now = keep ? std::chrono::system_clock::now() : EditJournal::Clock::time_point{};
  const JournalSettings journalSettings{
      settings.levelFile,
      settings.rescueDirectories,
      {settings.processId,
       std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()},
      settings.recover};
  journal.start(journalSettings, keep);
  if (keep) console.doWhenIdle(&journal);
}

// Once the terminal is back: the recovered edits go once they are saved, else say where they
// stay.
void endRecovery(Console& console, std::optional<Recovery>& recovery, const EditorState& state,
                 bool saved) {
  if (!recovery) return;
  for (const std::string& line : recovery->end(state, saved)) console.writeErrorLine(line);
}

}  // namespace

int runProgram(Console& console, FileSystem& files, const ProgramSettings& settings) noexcept {
  EditorState state;
  PreviousLevel previous;
  EditJournal journal(files, state);
  std::optional<Recovery> recovery;
  bool saved = false;
  try {
    try {
      startJournal(console, settings, journal);
      if (settings.recover) recovery.emplace(files, settings.levelFile, journal.recovered());
      previous = runEditor(console, files, settings.levelFile, state,
                           recovery ? std::string_view(recovery->source()) : std::string_view());
      saved = true;
      // Now, while the terminal is still held: a signal that came during the save ends the
      // editor as soon as the terminal is back.
      journal.end(true);
    } catch (const InputEnded&) {
      // An ordinary end: the tables are not saved.
    }
    // Output that cannot be written out is a failure like any other, after a save too.
    console.finishOutput();
  } catch (const EndedBySignal& ended) {
    console.restoreConsole();
    tellFileNotices(console, settings.fileNotices);
    const bool kept = !ended.rescues()
                          ? !levelChanged(state)
                          : rescueEdits(console, files, settings, state,
                                        "ended by " + signalName(ended.signal()) + "; ");
    endJournal(console, journal, kept);
    endRecovery(console, recovery, state, saved);
    return 128 + ended.signal();
  } catch (const FatalError& failure) {
    int status = 1;
    try {
      reportFatalError(console, failure);
    } catch (const EndedBySignal& ended) {
      status = 128 + ended.signal();  // during the wait for a key
    }
    tellFileNotices(console, settings.fileNotices);
    const bool kept = failure.activity() == Activity::saving
                          ? rescueEdits(console, files, settings, state, "")
                          : !levelChanged(state);
    tellPreviousLevel(console, settings.levelFile, previous);
    endJournal(console, journal, kept);
    endRecovery(console, recovery, state, saved);
    return status;
  }
  console.restoreConsole();
  tellFileNotices(console, settings.fileNotices);
  tellPreviousLevel(console, settings.levelFile, previous);
  endJournal(console, journal, true);
  endRecovery(console, recovery, state, saved);
  return 0;
}

void tellPictureGoesToOutput(ByteSink& errors) noexcept {
  writeQuietly(errors, noticeLines(std::string(kProgramName) +
                                   ": standard output is not a terminal: the picture goes there "
                                   "as text, and the keys come from the terminal"));
}

int answerCommandLine(const CommandLine& command, ByteSink& output, ByteSink& errors) noexcept {
  if (command.request == Request::misuse) {
    writeQuietly(errors,
                 noticeLines(std::string(kProgramName) + ": " + command.problem) + usageText());
    return 2;
  }
  try {
    writeAll(output, command.request == Request::help ? helpText() : versionText());
  } catch (const FatalError& failure) {
    writeQuietly(errors, noticeLines(plainWords(failure)));
    return 1;
  }
  return 0;
}

}  // namespace torvik
