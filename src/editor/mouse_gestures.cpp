/*
 * Translates mouse reports into a queue of keystrokes. take() compares the cursor's cell with the
 * pointer's and hands the event to press() or drag(), which append arrows through moveBetween()
 * and then any command key; nextKey() drains the queue in order. The button held, the last command
 * typed and whether the pointer was last on the playfield carry over from one report to the next.
 */
#include "editor/mouse_gestures.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "display/screen_layout.hpp"
#include "levelfile/level_tables.hpp"
#include "runtime/key_texts.hpp"

namespace torvik {

namespace {

bool onPlayfield(int row, int column) {
  return row >= layout::kInnerTopRow && row <= layout::kInnerBottomRow &&
         column >= layout::kInnerLeftColumn && column <= layout::kInnerRightColumn;
}

bool isCommandKey(const Text& key) {
  bool places = false;
  forEachKind([&](const ObjectKind& kind) { places = places || key == kind.placeKey; });
  return places || key == keys::erase;
}

// Step `step` of `steps` along a distance `distance`, rounded half away from zero.
int along(int distance, int step, int steps) {
  // Integer division drops the fraction toward zero, so half the divisor, with the sign of the
  // distance, is added first: distance 2 in 5 steps gives 0, 1, 1, 2, 2.
  const int half = distance < 0 ? -steps : steps;
  return (2 * distance * step + half) / (2 * steps);
}

}  // namespace

void MouseGestures::noteTyped(const Text& key) {
  if (isCommandKey(key)) command_ = key;
}

void MouseGestures::take(const MouseEvent& event, const Cursor& cursor) {
  const Cell at{cursor.cellRow(), cursor.cellColumn()};
  const Cell pointer{event.row, event.column};
  switch (event.action) {
    case MouseAction::press:
      press(event, at, pointer);
      break;
    case MouseAction::motion:
      if (event.button == held_) drag(at, pointer);
      break;
    case MouseAction::release:
      if (event.button == held_) held_ = MouseButton::none;
      break;
  }
}

std::optional<Text> MouseGestures::nextKey() {
  if (keys_.empty()) return std::nullopt;
  Text key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void MouseGestures::press(const MouseEvent& event, Cell cursor, Cell pointer) {
  if (event.button != MouseButton::left && event.button != MouseButton::right) return;
  // Cleared before the bounds check, so that a press outside also ends an earlier gesture.
  held_ = MouseButton::none;
  if (!onPlayfield(pointer.row, pointer.column)) return;
  held_ = event.button;
  inPlayfield_ = true;
  ++gesture_;
  moveBetween(cursor, pointer);
  if (held_ == MouseButton::right) keys_.emplace_back(keys::erase);
}

void MouseGestures::drag(Cell cursor, Cell pointer) {
  if (!onPlayfield(pointer.row, pointer.column)) {
    inPlayfield_ = false;
    return;
  }
  // True only on the first report after one outside: the cursor then goes straight to the pointer,
  // and the key lands on that cell alone.
  const bool cameBack = !std::exchange(inPlayfield_, true);
  if (pointer == cursor && !cameBack) return;
  const std::optional<Text> key =
      held_ == MouseButton::right ? std::optional<Text>(keys::erase) : command_;
  if (!key || cameBack) {
    moveBetween(cursor, pointer);
    if (key) keys_.push_back(*key);
    return;
  }
  // At least 1, since equal cells have returned above, so along() never divides by zero. The
  // longer axis sets the count: each step moves one cell on it and at most one on the other.
  const int steps =
      std::max(std::abs(pointer.row - cursor.row), std::abs(pointer.column - cursor.column));
  Cell from = cursor;
  for (int step = 1; step <= steps; ++step) {
    const Cell to{cursor.row + along(pointer.row - cursor.row, step, steps),
                  cursor.column + along(pointer.column - cursor.column, step, steps)};
    moveBetween(from, to);
    keys_.push_back(*key);
    from = to;
  }
}

void MouseGestures::moveBetween(Cell from, Cell to) {
  for (int row = from.row; row < to.row; ++row) keys_.emplace_back(keys::down);
  for (int row = from.row; row > to.row; --row) keys_.emplace_back(keys::up);
  for (int column = from.column; column < to.column; ++column) keys_.emplace_back(keys::right);
  for (int column = from.column; column > to.column; --column) keys_.emplace_back(keys::left);
}

}  // namespace torvik
