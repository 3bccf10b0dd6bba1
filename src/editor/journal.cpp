#include "editor/journal.hpp"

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

std::vector<std::string> EditJournal::start(const JournalSettings& settings, bool keep,
                                            Clock::time_point now) {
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
  if (!place.identity.empty() && !state.empty()) {
    holdMark(joined(state, editingMarkNameFor(place.identity)), keep);
  }
  if (!inState.empty()) lookAt(inState, keep, now);
  if (!keep) {
    lookAt(beside, keep, now);
    return lines_;
  }
  const bool kept =
      tryToKeep(beside, false, now) || (!inState.empty() && tryToKeep(inState, true, now));
  if (journalPath_ == beside) fallbackPath_ = inState;
  std::vector<std::string> lines = lines_;
  if (!kept && failure_) {
    // Said once: the level is as safe as it was before journals.
    lines.push_back(plainWords(*failure_) + "; the edits are kept only by the save at Esc");
  }
  if (journalUnlocked_ && !levelHold_) {
    lines.push_back(cannotLock("the journal of " + settings.levelFile, *journalUnlocked_,
                               "a second editor of this level"));
  } else if (editors.problem && keep) {
    lines.push_back(cannotLock(settings.levelFile, *editors.problem, "an editor of another user"));
  }
  failure_.reset();
  record_.reserve(kJournalSlotSize);
  return lines;
}

// A journal that is not to be this run's: refused when another editor holds it, rescued when
// its editor is gone and this run keeps journals.
void EditJournal::lookAt(const std::string& path, bool keep, Clock::time_point now) {
  HoldOutcome found = files_.holdFile(path, {}, true);
  if (found.found == HoldOutcome::Found::heldByAnother) refuse(settings_.levelFile, found.content);
  if (found.found == HoldOutcome::Found::foreign ||
      found.found == HoldOutcome::Found::holderUnknown) {
    lines_.push_back(leftAlone(found, path));
  }
  if (found.found == HoldOutcome::Found::leftBehind && keep) {
    rescueLeftBehind(found, path, now);
  }
}

bool EditJournal::tryToKeep(const std::string& path, bool privateDirectory, Clock::time_point now) {
  for (int attempt = 0; attempt < kHoldTries; ++attempt) {
    HoldOutcome found = files_.holdFile(path, header_, privateDirectory);
    switch (found.found) {
      case HoldOutcome::Found::made:
        journal_ = std::move(found.file);
        journalPath_ = path;
        journalUnlocked_ = found.problem;
        return true;
      case HoldOutcome::Found::leftBehind:
        if (!rescueLeftBehind(found, path, now)) return false;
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
    if (found.found != HoldOutcome::Found::leftBehind || !keep) return;
    found.file->remove();
  }
}

// Returns whether the journal is gone: its level kept in a rescue, or it held no whole record.
bool EditJournal::rescueLeftBehind(HoldOutcome& found, const std::string& path,
                                   Clock::time_point now) {
  const JournalSettings& settings = settings_;
  const std::optional<JournalRecord> record = lastWholeRecord(found.content);
  if (!record) {
    // A journal without a whole record, or one that a power cut cut short at its making
    // (nothing but zeros, or nothing), holds nothing to keep; any other file is not one.
    const bool blank = found.content.find_first_not_of('\0') == std::string::npos;
    if (!blank && !readJournalHeader(found.content)) {
      lines_.push_back(leftAlone(found, path));
      return false;
    }
    found.file->remove();
    return true;
  }
  const RescueOutcome rescue =
      rescueLevel(files_, settings.levelFile, record->level, settings.directories, now);
  for (const FatalError& refusal : rescue.refusals) lines_.push_back(plainWords(refusal));
  const std::string edits = "the edits of an editor of " + settings.levelFile +
                            " that ended without saving, as they stood at " +
                            utcTimeText(record->time) + ", ";
  if (!rescue.path) {
    lines_.push_back(said(edits + "could be kept nowhere else and stay in " + path));
    return false;
  }
  found.file->remove();
  lines_.push_back(said(edits + "are kept in " + *rescue.path));
  return true;
}

void EditJournal::beforeWaiting() noexcept {
  if (!journal_) return;
  try {
    const LevelValues level = toFileOrder(state_.tables);
    if (level == (recorded_ ? *recorded_ : state_.startLevel)) return;
    try {
      write(level);
    } catch (FatalError& failure) {
      // A directory that took the journal but has no room for a record: the state directory.
      journal_->remove();
      journal_.reset();
      failure_ = failure.during(Activity::journaling, journalPath_);
      if (fallbackPath_.empty()) return;
      if (!tryToKeep(fallbackPath_, true, Clock::now())) return;
      sequence_ = 0;
      write(level);
      failure_.reset();
    }
  } catch (const FatalError& failure) {
    journal_.reset();
    failure_ = failure;
  } catch (...) {
    // No memory for the record: the journal keeps the last one it has.
  }
}

void EditJournal::write(const LevelValues& level) {
  const JournalRecord record{++sequence_, secondsOf(Clock::now()), level};
  putJournalRecord(record, record_);
  journal_->writeSynced(record_, journalRecordOffset(record.sequence));
  recorded_ = level;
}

std::string EditJournal::end(bool kept) noexcept {
  if (journal_ && (kept || !recorded_)) journal_->remove();
  journal_.reset();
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
