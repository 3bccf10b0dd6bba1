#include "editor/journal.hpp"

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

[[noreturn]] void refuse(std::string_view levelFile, std::string_view header) {
  std::string who = "another process";
  if (const std::optional<JournalHolder> holder = readJournalHeader(header)) {
    who = "process " + std::to_string(holder->processId) + " since " + utcTimeText(holder->since);
  }
  throw FatalError(error::permissionDenied, place::editLock)
      .during(Activity::editing, levelFile)
      .because("another editor has it open: " + who);
}

std::string leftAlone(const HoldOutcome& found, std::string_view path) {
  std::string line = said(std::string(path) + " is left alone: it is not a journal of this user's");
  if (found.problem && !found.problem->reason().empty())
    line += " (" + found.problem->reason() + ")";
  return line;
}

std::int64_t secondsOf(EditJournal::Clock::time_point moment) {
  return std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
}

}  // namespace

std::vector<std::string> EditJournal::start(const JournalSettings& settings, bool keep) {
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
    return lines_;
  }
  const bool kept = tryToKeep(beside, false) || (!inState.empty() && tryToKeep(inState, true));
  if (journalPath_ == beside) fallbackPath_ = inState;
  std::vector<std::string> lines = lines_;
  if (!kept && failure_) {
    // Said once: the level is as safe as it was before journals.
    lines.push_back(plainWords(*failure_) + "; the edits are kept only by the save at Esc");
  }
  failure_.reset();
  record_.reserve(kJournalSlotSize);
  return lines;
}

// A journal that is not to be this run's: refused when another editor holds it, rescued when
// its editor is gone and `rescue` says so.
void EditJournal::lookAt(const std::string& path, bool rescue) {
  HoldOutcome found = files_.holdFile(path, {}, true);
  if (found.found == HoldOutcome::Found::heldByAnother) refuse(settings_.levelFile, found.content);
  if (found.found == HoldOutcome::Found::foreign) lines_.push_back(leftAlone(found, path));
  if (found.found == HoldOutcome::Found::leftBehind && rescue) rescueLeftBehind(found, path);
}

bool EditJournal::tryToKeep(const std::string& path, bool privateDirectory) {
  for (int attempt = 0; attempt < kHoldTries; ++attempt) {
    HoldOutcome found = files_.holdFile(path, header_, privateDirectory);
    switch (found.found) {
      case HoldOutcome::Found::made:
        journal_ = std::move(found.file);
        journalPath_ = path;
        return true;
      case HoldOutcome::Found::leftBehind:
        if (!rescueLeftBehind(found, path)) return false;
        break;
      case HoldOutcome::Found::heldByAnother:
        refuse(settings_.levelFile, found.content);
      case HoldOutcome::Found::foreign:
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
      if (!tryToKeep(fallbackPath_, true)) return;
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
  if (!failure_) return {};
  try {
    return plainWords(*failure_) + "; edits made since then were not journaled";
  } catch (...) {
    return {};
  }
}

}  // namespace torvik
