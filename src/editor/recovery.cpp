/*
 * Picks the file whose edits a recovering run goes on with, and decides at the end whether to
 * delete it. The constructor settles the source once, preferring the journal's rescue to one
 * beside the level file, and throws when there is neither. end() deletes that file only if the run
 * loaded and saved and its content still matches; otherwise it returns a line telling where the
 * edits stay.
 */
#include "editor/recovery.hpp"

#include "editor/rescue.hpp"
#include "levelfile/level_file.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_report.hpp"

namespace torvik {

namespace {

std::string findSource(FileSystem& files, std::string_view levelFile,
                       const std::optional<std::string>& fromJournal) {
  if (fromJournal) return *fromJournal;
  std::optional<std::string> beside;
  try {
    beside = rescueBeside(files, levelFile);
  } catch (FatalError& failure) {
    failure.during(Activity::recovering, levelFile);
    throw;
  }
  if (beside) return *beside;
  throw FatalError(error::fileNotFound, place::recoverLookup)
      .during(Activity::recovering, levelFile)
      .because(notice::nothingToRecover());
}

}  // namespace

Recovery::Recovery(FileSystem& files, std::string_view levelFile,
                   const std::optional<std::string>& fromJournal)
    : files_(files), levelFile_(levelFile), source_(findSource(files, levelFile, fromJournal)) {}

std::vector<std::string> Recovery::end(const EditorState& state, bool saved) noexcept {
  std::vector<std::string> lines;
  try {
    // Built before the removal, so that running out of memory here leaves the file untouched.
    const std::string stay = std::string(kProgramName) + ": " +
                             notice::recoveredEditsStay(source_) +
                             notice::recoverHint(levelFile_, kLevelFileName);
    // Only what was loaded goes: a rescue written over meanwhile holds other edits.
    if (!saved || !state.loaded || !fileHolds(files_, source_, state.startLevel)) {
      // A source that no longer loads ends here too, as fileHolds() answers false for it.
      lines.push_back(stay);
      return lines;
    }
    try {
      files_.removeFile(source_);
    } catch (FatalError& failure) {
      lines.push_back(plainWords(failure.during(Activity::removing, source_)));
    }
  } catch (...) {
    // No memory for the words: the rescue stays where it is, and nothing is lost.
  }
  return lines;
}

}  // namespace torvik
