#include "editor/editor.hpp"

#include <utility>

#include "display/playfield_drawing.hpp"
#include "editor/edit_operations.hpp"
#include "editor/mouse_gestures.hpp"
#include "levelfile/level_file.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/key_texts.hpp"

namespace torvik {

namespace {

bool askWhetherToLoad(Console& console) {
  console.printText("laad bestand? J/N", LineEnd::stay);
  for (;;) {
    const Text answer = console.pollKey();
    if (answer == "J" || answer == "j") return true;
    if (answer == "n" || answer == "N") return false;
  }
}

void loadInto(FileSystem& files, std::string_view levelFile, EditorState& state) {
  LevelValues values{};
  // Before the load: a change between the two is then said at the save rather than missed.
  state.disk = lookAtDisk(files, levelFile);
  loadLevel(files, values, levelFile);
  fromFileOrder(values, state.tables);
  state.startLevel = values;
}

// A level file that no save can replace, such as a directory, is refused before the work.
void refuseUnsaveable(FileSystem& files, std::string_view levelFile) {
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

// A kind's key places one of its objects at the cursor; "d" erases from every erasable kind,
// and each freed object is wiped by a clear of its own: two, one or none per pass.
void applyCommand(Console& console, EditorState& state, const Text& keyText) {
  const float column = state.cursor.column;
  const float row = state.cursor.row;
  const bool erase = keyText == keys::erase;
  forEachKind(
      [&](const ObjectKind& kind, auto& table) {
        if (keyText == kind.placeKey) placeObject(table, column, row);
        if (erase && kind.erasable && eraseObject(table, column, row)) console.clearScreen();
      },
      state.tables);
}

// The key of this pass: the next of a mouse gesture's keys, else what the console gives. The
// console is asked only once a gesture's keys are used up, so they all come before the keys
// typed after it.
Text nextKey(Console& console, const Cursor& cursor, MouseGestures& mouse) {
  if (std::optional<Text> key = mouse.nextKey()) return *key;
  ConsoleInput input = console.pollInput();
  if (!input.mouse) {
    mouse.noteTyped(input.key);
    return std::move(input.key);
  }
  mouse.take(*input.mouse, cursor);
  return mouse.nextKey().value_or(Text{});
}

// One pass: poll, draw the whole picture with the mark where the cursor stands, then apply
// the key. Returns the key polled; the pass that polls Esc still completes.
Text runPass(Console& console, EditorState& state, MouseGestures& mouse) {
  Text keyText = nextKey(console, state.cursor, mouse);
  drawPicture(console, state);
  const Cursor before = state.cursor;
  if (moveCursor(state.cursor, keyText)) {
    eraseCursor(console, before.cellRow(), before.cellColumn());
  }
  applyCommand(console, state, keyText);
  drawStartMarker(console);
  return keyText;
}

}  // namespace

bool levelChanged(const EditorState& state) {
  return toFileOrder(state.tables) != state.startLevel;
}

PreviousLevel runEditor(Console& console, FileSystem& files, std::string_view levelFile,
                        EditorState& state) {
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
  if (askWhetherToLoad(console)) {
    loadInto(files, levelFile, state);
  } else {
    refuseUnsaveable(files, levelFile);
  }
  console.clearScreen();
  MouseGestures mouse;
  while (runPass(console, state, mouse) != keys::escape) {
  }
  // Output that fails with the last picture saves nothing, as with any picture before it.
  console.handOverOutput();
  return saveLevelKeepingPrevious(files, toFileOrder(state.tables), levelFile, state.disk);
}

}  // namespace torvik
