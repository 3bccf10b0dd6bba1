#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "editor/edit_operations.hpp"
#include "editor/fixed_ring.hpp"
#include "levelfile/level_tables.hpp"

namespace torvik {

// One slot of one kind of object, as an edit found it and as it left it.
struct SlotChange {
  std::uint8_t kind;  // the kind's place in the file
  std::uint16_t slot;
  SlotValue before;
  SlotValue after;
};

// A cell of the playfield, where the cursor stood for an edit.
struct EditCell {
  std::uint8_t row;
  std::uint8_t column;
};

// What an undo or a redo did: the cell of the step, for the cursor, and whether an object
// was taken off the level, which the drawing does not blank by itself.
struct StepTaken {
  EditCell cell;
  bool objectGone;
};

// The edits of a run as the slots each one changed, so that any of them can be taken back and
// done again, every slot bit for bit. The history begins with the level as loaded or started
// and keeps at most `mostSteps` steps and `mostChanges` changed slots, dropping the oldest
// steps first. Its memory is taken once, when it is made: noting an edit never allocates.
class EditHistory {
 public:
  static constexpr std::size_t kMostSteps = 100'000;
  // Room for that many steps of typed edits, a "d" that frees two slots included.
  static constexpr std::size_t kMostChanges = 2 * kMostSteps;

  explicit EditHistory(std::size_t mostSteps = kMostSteps, std::size_t mostChanges = kMostChanges)
      : steps_(mostSteps), changes_(mostChanges) {}

  // Notes the slots that an edit at `cell` changed, `changes` not empty. The edits of one
  // mouse gesture, `gesture` above 0 and the same for each, are one step while no other edit,
  // undo or redo comes between them; every other edit is a step of its own. The steps undone
  // before it are no longer there to redo.
  void note(std::span<const SlotChange> changes, EditCell cell, std::uint64_t gesture);

  // Gives the slots of the last step done the values they had before it; the cell is the
  // step's first. Nothing when no step is left to undo.
  std::optional<StepTaken> undo(LevelTables& tables);

  // Does the step undone last again; the cell is the step's last. Nothing when none is left.
  std::optional<StepTaken> redo(LevelTables& tables);

  std::size_t undoableSteps() const noexcept { return done_; }
  std::size_t redoableSteps() const noexcept { return steps_.size() - done_; }

 private:
  struct Step {
    std::uint32_t changes;
    EditCell first;
    EditCell last;
  };

  void dropOldest();
  void makeRoom(std::size_t changes, bool& joins);

  FixedRing<Step> steps_;
  FixedRing<SlotChange> changes_;
  std::size_t done_ = 0;           // the steps done, the first ones of steps_
  std::size_t doneChanges_ = 0;    // their changes, the first ones of changes_
  std::uint64_t openGesture_ = 0;  // the gesture whose further edits join the last step
};

}  // namespace torvik
