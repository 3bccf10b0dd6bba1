#include "editor/editor.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "display/playfield_drawing.hpp"
#include "editor/edit_history.hpp"
#include "editor/edit_operations.hpp"
#include "editor/mouse_gestures.hpp"
#include "levelfile/level_file.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/key_texts.hpp"

namespace torvik {

namespace {

// Whether to load; none when redirected input ends first.
std::optional<bool> askWhetherToLoad(Console& console) {
  console.printText("laad bestand? J/N", LineEnd::stay);
  for (;;) {
    const Text answer = console.pollKey();
    if (console.inputEnded()) return std::nullopt;
    if (answer == "J" || answer == "j") return true;
    if (answer == "n" || answer == "N") return false;
  }
}

// The version is the level file's in any case: the save replaces that file.
void loadInto(LevelFiles& files, std::string_view levelFile, EditorState& state,
              std::string_view loadFrom) {
  LevelValues values{};
  // Before the load: a change between the two is then said at the save rather than missed.
  state.disk = lookAtDisk(files, levelFile);
  loadLevel(files, values, loadFrom.empty() ? levelFile : loadFrom);
  fromFileOrder(values, state.tables);
  state.startLevel = values;
  state.loaded = true;
}

// A level file that no save can replace, such as a directory, is refused before the work.
void refuseUnsaveable(LevelFiles& files, std::string_view levelFile) {
  try {
    files.refuseUnlessReplaceable(levelFile);
  } catch (FatalError& failure) {
    failure.during(Activity::saving, levelFile);
    throw;
  }
}

void drawPicture(Console& console, const EditorState& state) {
  drawEditorPicture(console, state.status.score, state.status.level, state.status.lives,
                    state.tables, state.cursor.cellRow(), state.cursor.cellColumn());
}

// Returns whether the cursor moved and no clamp undid it.
bool moveCursor(Cursor& cursor, const Text& keyText) {
  bool moved = false;
  const auto step = [&moved](float& coordinate, float by) {
    coordinate += by;
    moved = true;
  };
  if (keyText == keys::right) step(cursor.column, 1.0F);
  if (keyText == keys::down) step(cursor.row, 1.0F);
  if (keyText == keys::left) step(cursor.column, -1.0F);
  if (keyText == keys::up) step(cursor.row, -1.0F);

  const auto clamp = [&moved](float& coordinate, float lowest, float highest) {
    if (coordinate < lowest) {
      coordinate = lowest;
      moved = false;
    }
    if (coordinate > highest) {
      coordinate = highest;
      moved = false;
    }
  };
  clamp(cursor.row, Cursor::kTopRow, Cursor::kBottomRow);
  clamp(cursor.column, Cursor::kLeftColumn, Cursor::kRightColumn);
  return moved;
}

// The slots that one key changed: at most one of each kind.
struct KeyChanges {
  std::array<SlotChange, kObjectKindCount> changes{};
  std::size_t count = 0;
  std::span<const SlotChange> all() const { return {changes.data(), count}; }
};

// A kind's key places one of its objects at the cursor; "d" erases from every erasable kind,
// and each freed object is wiped by a clear of its own: two, one or none per pass.
KeyChanges applyCommand(Console& console, EditorState& state, const Text& keyText) {
  const float column = state.cursor.column;
  const float row = state.cursor.row;
  const bool erase = keyText == keys::erase;
  KeyChanges made;
  const auto noted = [&made](const ObjectKind& kind, const std::optional<SlotEdit>& edit) {
    if (!edit) return false;
    made.changes[made.count++] = {static_cast<std::uint8_t>(kind.order),
                                  static_cast<std::uint16_t>(edit->slot), edit->before,
                                  edit->after};
    return true;
  };
  forEachKind(
      [&](const ObjectKind& kind, auto& table) {
        if (keyText == kind.placeKey) noted(kind, placeObject(table, column, row));
        if (erase && kind.erasable && noted(kind, eraseObject(table, column, row))) {
          console.clearScreen();
        }
      },
      state.tables);
  return made;
}

EditCell cellOf(const Cursor& cursor) {
  return {static_cast<std::uint8_t>(cursor.cellRow()),
          static_cast<std::uint8_t>(cursor.cellColumn())};
}

// Ctrl+Z undoes the last step and Ctrl+Y redoes it; the cursor goes to the step's cell. An
// object taken off is wiped by a clear, as after an erase. Returns whether a step was taken.
bool stepThroughHistory(Console& console, EditorState& state, EditHistory& history,
                        const Text& keyText) {
  std::optional<StepTaken> taken;
  if (keyText == keys::undo) taken = history.undo(state.tables);
  if (keyText == keys::redo) taken = history.redo(state.tables);
  if (!taken) return false;
  const Cursor before = state.cursor;
  state.cursor.row = taken->cell.row;
  state.cursor.column = taken->cell.column;
  if (taken->objectGone) {
    console.clearScreen();
  } else if (before.cellRow() != state.cursor.cellRow() ||
             before.cellColumn() != state.cursor.cellColumn()) {
    eraseCursor(console, before.cellRow(), before.cellColumn());
  }
  return true;
}

// What the main loop keeps from one pass to the next. Only keys from a terminal undo: in a
// redirected run Ctrl+Z and Ctrl+Y stay keys without a command.
struct LoopMemory {
  MouseGestures mouse;
  std::optional<EditHistory> history;
};

// The key of a pass, and the mouse gesture it comes from: 0 for a typed key.
struct PassKey {
  Text text;
  std::uint64_t gesture = 0;
};

// The key of this pass: the next of a mouse gesture's keys, else what the console gives. The
// console is asked only once a gesture's keys are used up, so they all come before the keys
// typed after it.
PassKey nextKey(Console& console, const Cursor& cursor, MouseGestures& mouse) {
  if (std::optional<Text> key = mouse.nextKey()) return {std::move(*key), mouse.gesture()};
  ConsoleInput input = console.pollInput();
  if (!input.mouse) {
    mouse.noteTyped(input.key);
    return {std::move(input.key)};
  }
  mouse.take(*input.mouse, cursor);
  return {mouse.nextKey().value_or(Text{}), mouse.gesture()};
}

// One pass: poll, draw the whole picture with the mark where the cursor stands, then apply
// the key. Returns the key polled; the pass that polls Esc still completes. The end of
// redirected input ends the pass at once, with none.
std::optional<Text> runPass(Console& console, EditorState& state, LoopMemory& memory) {
  PassKey key = nextKey(console, state.cursor, memory.mouse);
  if (console.inputEnded()) return std::nullopt;
  drawPicture(console, state);
  const Cursor before = state.cursor;
  if (moveCursor(state.cursor, key.text)) {
    eraseCursor(console, before.cellRow(), before.cellColumn());
  }
  const KeyChanges made = applyCommand(console, state, key.text);
  state.edits += made.count;
  if (memory.history) {
    if (made.count > 0) memory.history->note(made.all(), cellOf(state.cursor), key.gesture);
    // A drag still held would go on from the step's cell and make again what was undone.
    if (stepThroughHistory(console, state, *memory.history, key.text)) {
      memory.mouse.endGesture();
      ++state.edits;
    }
  }
  drawStartMarker(console);
  return std::move(key.text);
}

}  // namespace

bool levelChanged(const EditorState& state) {
  return toFileOrder(state.tables) != state.startLevel;
}

PreviousLevel runEditor(Console& console, LevelFiles& files, std::string_view levelFile,
                        EditorState& state, std::string_view loadFrom) {
  try {
    files.refuseUnlessDirectoryExists(levelFile);
  } catch (FatalError& failure) {
    failure.during(Activity::editing, levelFile);
    throw;
  }
  console.setWidth40();
  console.clearScreen();
  initTables(state.tables);
  state.startLevel = toFileOrder(state.tables);
  state.disk = lookAtDisk(files, levelFile);
  console.clearScreen();
  const std::optional<bool> load = askWhetherToLoad(console);
  if (!load) return {};
  if (*load) {
    loadInto(files, levelFile, state, loadFrom);
  } else {
    refuseUnsaveable(files, levelFile);
  }
  console.clearScreen();
  LoopMemory memory;
  if (console.inputIsConsole()) memory.history.emplace();
  for (;;) {
    const std::optional<Text> keyText = runPass(console, state, memory);
    if (!keyText) return {};
    if (*keyText == keys::escape) break;
    // A pass without a key changes nothing but the picture, and every pass like it draws the
    // same picture again.
    if (keyText->empty() && !memory.mouse.keysQueued()) console.picturePassRepeats();
  }
  // Output that fails with the last picture saves nothing, as with any picture before it.
  console.handOverOutput();
  return saveLevelKeepingPrevious(files, toFileOrder(state.tables), levelFile, state.disk);
}

}  // namespace torvik
