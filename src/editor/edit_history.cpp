#include "editor/edit_history.hpp"

namespace torvik {

namespace {

// Writes `value` into the slot of `change`; returns whether an object stood there before.
bool restore(LevelTables& tables, const SlotChange& change, SlotValue value) {
  bool objectGone = false;
  forEachKind(
      [&](const ObjectKind& kind, auto& table) {
        if (kind.order != change.kind) return;
        objectGone = !isFreeSlot(table.columns[change.slot], table.rows[change.slot]);
        writeSlot(table, change.slot, value);
      },
      tables);
  return objectGone;
}

}  // namespace

void EditHistory::note(std::span<const SlotChange> changes, EditCell cell, std::uint64_t gesture) {
  bool joins = gesture != 0 && gesture == openGesture_ && done_ == steps_.size();
  if (!joins) {
    steps_.keepOldest(done_);
    changes_.keepOldest(doneChanges_);
  }
  makeRoom(changes.size(), joins);
  if (!joins) {
    steps_.pushBack({0, cell, cell});
    ++done_;
  }
  for (const SlotChange& change : changes) changes_.pushBack(change);
  steps_.back().changes += static_cast<std::uint32_t>(changes.size());
  steps_.back().last = cell;
  doneChanges_ += changes.size();
  openGesture_ = gesture;
}

// Drops the oldest steps until a step more, or `changes` more changes for the step that the
// edit `joins`, fit. A gesture that needs more room than the whole history goes on as a new
// step.
void EditHistory::makeRoom(std::size_t changes, bool& joins) {
  if (!joins && steps_.full()) dropOldest();
  while (changes_.size() + changes > changes_.capacity() && steps_.size() > 0) {
    if (joins && steps_.size() == 1) joins = false;
    dropOldest();
  }
}

std::optional<StepTaken> EditHistory::undo(LevelTables& tables) {
  openGesture_ = 0;
  if (done_ == 0) return std::nullopt;
  const Step& step = steps_[done_ - 1];
  bool objectGone = false;
  for (std::size_t index = doneChanges_; index > doneChanges_ - step.changes; --index) {
    const SlotChange& change = changes_[index - 1];
    objectGone = restore(tables, change, change.before) || objectGone;
  }
  --done_;
  doneChanges_ -= step.changes;
  return StepTaken{step.first, objectGone};
}

std::optional<StepTaken> EditHistory::redo(LevelTables& tables) {
  openGesture_ = 0;
  if (done_ == steps_.size()) return std::nullopt;
  const Step& step = steps_[done_];
  bool objectGone = false;
  for (std::size_t index = doneChanges_; index < doneChanges_ + step.changes; ++index) {
    const SlotChange& change = changes_[index];
    objectGone = restore(tables, change, change.after) || objectGone;
  }
  ++done_;
  doneChanges_ += step.changes;
  return StepTaken{step.last, objectGone};
}

void EditHistory::dropOldest() {
  const std::uint32_t changes = steps_[0].changes;
  changes_.dropOldest(changes);
  steps_.dropOldest(1);
  --done_;
  doneChanges_ -= changes;
}

}  // namespace torvik
