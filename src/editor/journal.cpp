#include "editor/journal.hpp"

#include <utility>

#include "levelfile/level_file.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/path_names.hpp"

namespace torvik {

namespace {

// A journal or a mark that is found left behind is made again, so that it names this run; a
// name that another run takes meanwhile is met on the next try.
constexpr int kHoldTries = 3;

std::string said(std::string_view words) {
  return std::string(kProgramName) + ": " + std::string(words);
}

[[noreturn]] void refuseFor(std::string_view levelFile,
                            const std::optional<JournalHolder>& holder) {
  std::string who = "another process";
  if (holder) {
    who = "process " + std::to_string(holder->processId) + " since " + utcTimeText(holder->since);
  }
  throw FatalError(error::permissionDenied, place::editLock)
      .during(Activity::editing, levelFile)
      .because("another editor has it open: " + who);
}

[[noreturn]] void refuse(std::string_view levelFile, std::string_view header) {
  refuseFor(levelFile, readJournalHeader(header));
}

std::string cannotLock(std::string_view what, const FatalError& problem, std::string_view whom) {
  return said("cannot lock " + std::string(what) + ": " + failureReason(problem) + "; " +
              std::string(whom) + " will not be refused");
}

std::string leftAlone(const HoldOutcome& found, std::string_view path) {
  if (found.found == HoldOutcome::Found::holderUnknown) {
    return said(std::string(path) + " is left alone: " + found.problem->reason() +
                ", so its editor may still be running");
  }
  std::string line = said(std::string(path) + " is left alone: it is not a journal of this user's");
  if (found.problem && !found.problem->reason().empty())
    line += " (" + found.problem->reason() + ")";
  return line;
}

std::int64_t secondsOf(EditJournal::Clock::time_point moment) {
  return std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
}

}  // namespace

void EditJournal::start(const JournalSettings& settings, bool keep) {
  settings_ = settings;
  header_ = journalHeader(settings.holder);
  LevelPlace place{settings.levelFile, {}};
  try {
    place = files_.placeOf(settings.levelFile);
  } catch (const FatalError&) {
    // A name that the save itself refuses; its journal goes beside the name as given.
  }
  const std::string state = stateDirectoryOf(settings.directories);
  const std::string beside =
      joined(directoryOf(place.path), journalNameFor(baseNameOf(place.path)));
  const std::string inState = state.empty() ? "" : joined(state, stateJournalNameFor(place.path));
  // First the level file itself, which every user who may write it can open: the journal is
  // for its owner's eyes alone.
  LevelEditors editors = files_.lookForEditors(place.path, settings.holder, keep);
  if (editors.editor) refuseFor(settings.levelFile, editors.editor);
  levelHold_ = std::move(editors.hold);
  const bool rescue = keep || settings.recover;
  if (!place.identity.empty() && !state.empty()) {
    holdMark(joined(state, editingMarkNameFor(place.identity)), keep);
  }
  if (!state.empty()) {
    removeMarksOfEditorsGone(state, editingMarkNameFor(place.identity));
  }
  if (!inState.empty()) lookAt(inState, rescue);
  if (!keep) {
    lookAt(beside, rescue);
    return;
  }
  const bool kept = tryToKeep(beside, false) || (!inState.empty() && tryToKeep(inState, true));
  if (journalPath_ == beside) fallbackPath_ = inState;
  startWriting();
  if (!kept && failure_) {
    // Said once: the level is as safe as it was before journals.
    lines_.push_back(plainWords(*failure_) + "; the edits are kept only by the save at Esc");
  }
  if (journalUnlocked_ && !levelHold_) {
    lines_.push_back(cannotLock("the journal of " + settings.levelFile, *journalUnlocked_,
                                "a second editor of this level"));
  } else if (editors.problem && keep) {
    lines_.push_back(cannotLock(settings.levelFile, *editors.problem, "an editor of another user"));
  }
  failure_.reset();
}

// A journal that is not to be this run's: refused when another editor holds it, rescued when
// its editor is gone and `rescue` says so.
void EditJournal::lookAt(const std::string& path, bool rescue) {
  HoldOutcome found = files_.holdFile(path, {}, true);
  if (found.found == HoldOutcome::Found::heldByAnother) refuse(settings_.levelFile, found.content);
  if (found.found == HoldOutcome::Found::foreign ||
      found.found == HoldOutcome::Found::holderUnknown) {
    lines_.push_back(leftAlone(found, path));
  }
  if (found.found == HoldOutcome::Found::leftBehind && rescue) rescueLeftBehind(found, path);
}

bool EditJournal::tryToKeep(const std::string& path, bool privateDirectory) {
  for (int attempt = 0; attempt < kHoldTries; ++attempt) {
    HoldOutcome found = files_.holdFile(path, header_, privateDirectory);
    switch (found.found) {
      case HoldOutcome::Found::made:
        journal_ = std::move(found.file);
        journalPath_ = path;
        journalUnlocked_ = found.problem;
        return true;
      case HoldOutcome::Found::leftBehind:
        if (!rescueLeftBehind(found, path)) return false;
        break;
      case HoldOutcome::Found::heldByAnother:
        refuse(settings_.levelFile, found.content);
      case HoldOutcome::Found::foreign:
      case HoldOutcome::Found::holderUnknown:
        lines_.push_back(leftAlone(found, path));
        return false;
      case HoldOutcome::Found::refused:
        if (found.problem && !failure_) {
          failure_ = found.problem->during(Activity::journaling, path);
        }
        return false;
      case HoldOutcome::Found::unsupported:
      case HoldOutcome::Found::absent:
        return false;
    }
  }
  return false;
}

// The mark of the level file by its device and inode, which an editor that names the file by
// another hard link, and so keeps its journal elsewhere, finds too.
void EditJournal::holdMark(const std::string& path, bool keep) {
  for (int attempt = 0; attempt < kHoldTries; ++attempt) {
    // The header alone: a mark holds no records.
    const std::string_view start = std::string_view(header_).substr(0, kJournalHeaderSize);
    HoldOutcome found = files_.holdFile(path, keep ? start : "", true);
    if (found.found == HoldOutcome::Found::heldByAnother) {
      refuse(settings_.levelFile, found.content);
    }
    if (found.found == HoldOutcome::Found::made) mark_ = std::move(found.file);
    if (found.found != HoldOutcome::Found::leftBehind) return;
    found.file->remove();
    if (!keep) return;
  }
}

// The marks of other files whose editors are gone: a file replaced since, by a save too, is
// known by another inode, so that no start of its own would ever meet them again.
void EditJournal::removeMarksOfEditorsGone(const std::string& state, const std::string& ownMark) {
  const std::string_view prefix = kEditingMarkPrefix;
  for (const std::string& name : files_.namesIn(state)) {
    if (!name.starts_with(prefix) || name == ownMark) continue;
    const HoldOutcome found = files_.holdFile(joined(state, name), {}, true);
    if (found.found == HoldOutcome::Found::leftBehind) found.file->remove();
  }
}

// A journal without a whole record, or one that a power cut cut short at its making
// (nothing but zeros, or nothing), holds nothing to keep; any other file is not one. Returns
// whether it is gone.
bool EditJournal::removeWithoutRecord(HoldOutcome& found, const std::string& path) {
  const bool blank = found.content.find_first_not_of('\0') == std::string::npos;
  if (!blank && !readJournalHeader(found.content)) {
    lines_.push_back(leftAlone(found, path));
    return false;
  }
  found.file->remove();
  if (!blank && recordsWereWritten(found.content))
    lines_.push_back(said(notice::noWholeRecord(path)));
  return true;
}

// Returns whether the journal is gone: its level kept in a rescue, made now or before, or in
// the level file itself, or it held no whole record.
bool EditJournal::rescueLeftBehind(HoldOutcome& found, const std::string& path) {
  const JournalSettings& settings = settings_;
  const std::optional<JournalRecord> record = lastWholeRecord(found.content);
  if (!record) return removeWithoutRecord(found, path);
  if (fileHolds(files_, settings.levelFile, record->level)) {
    // Saved after all: the editor ended between the save and the journal's removal.
    found.file->remove();
    return true;
  }
  // A rescue's name has the time of the record, so that a start cut short between the
  // rescue and the journal's removal finds it again instead of making another.
  const Clock::time_point time{std::chrono::seconds(record->time)};
  std::optional<std::string> keptIn =
      rescueHolding(files_, settings.levelFile, record->level, settings.directories, time);
  if (!keptIn) {
    const RescueOutcome rescue =
        rescueLevel(files_, settings.levelFile, record->level, settings.directories, time);
    for (const FatalError& refusal : rescue.refusals) lines_.push_back(plainWords(refusal));
    keptIn = rescue.path;
  }
  const std::string edits = notice::editsLeftBehind(settings.levelFile, utcTimeText(record->time));
  if (!keptIn) {
    lines_.push_back(said(edits + ", could be kept nowhere else and stay in " + path));
    return false;
  }
  found.file->remove();
  if (settings.recover && !recovered_) {
    recovered_ = keptIn;  // said at the end, if the run does not take them
    return true;
  }
  std::string line = said(edits + ", are kept in " + *keptIn);
  if (isBesideLevel(settings.levelFile, *keptIn)) {
    line += notice::recoverHint(settings.levelFile, kLevelFileName);
  }
  lines_.push_back(line);
  return true;
}

void EditJournal::startWriting() {
  if (journal_) writer_ = files_.journalWriter(std::move(journal_));
}

// A key that changed no table costs a look at two counts, and one that changed them back to
// the level last handed over costs a comparison.
void EditJournal::beforeWaiting() noexcept {
  if (!writer_) return;
  if (writer_->failed()) moveAfterFailure();
  if (!writer_ || state_.edits == editsSeen_) return;
  const LevelValues level = toFileOrder(state_.tables);
  const LevelValues& last = handed_ ? *handed_ : state_.startLevel;
  if (level != last) hand(level);
  editsSeen_ = state_.edits;
}

void EditJournal::hand(const LevelValues& level) {
  writer_->hand(level, secondsOf(Clock::now()));
  handed_ = level;
}

// Waits for the writer, and keeps the failure of its records for the end to say.
void EditJournal::noteWriterFailure() {
  if (const std::optional<FatalError>& failure = writer_->finish()) {
    failure_ = *failure;
    failure_->during(Activity::journaling, journalPath_);
  }
}

// A directory that took the journal but has no room for its records: the journal moves to
// the state directory, once, with the level as it stands now.
void EditJournal::moveAfterFailure() noexcept {
  try {
    noteWriterFailure();
    writer_->remove();
    writer_.reset();
    const std::string fallback = std::exchange(fallbackPath_, {});
    if (fallback.empty() || !tryToKeep(fallback, true)) return;
    startWriting();
    hand(toFileOrder(state_.tables));
    editsSeen_ = state_.edits;
    failure_.reset();
  } catch (const FatalError& failure) {
    writer_.reset();
    failure_ = failure;
  } catch (...) {
    // No memory for the failure's words: the journal ends unsaid.
    writer_.reset();
  }
}

// The writer is waited for first: a journal that is kept holds the level last handed over.
std::string EditJournal::end(bool kept) noexcept {
  if (writer_) {
    try {
      noteWriterFailure();
    } catch (...) {
      // No memory for the failure's words: it goes unsaid.
    }
    if (kept || !handed_) writer_->remove();
    writer_.reset();
  }
  if (mark_) mark_->remove();
  mark_.reset();
  levelHold_.reset();
  if (!failure_) return {};
  try {
    return plainWords(*failure_) + "; edits made since then were not journaled";
  } catch (...) {
    return {};
  }
}

}  // namespace torvik
