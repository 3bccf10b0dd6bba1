#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "editor/cursor.hpp"
#include "runtime/mouse_event.hpp"
#include "runtime/text.hpp"

namespace torvik {

// Turns mouse reports into the keys that make the same edit from the keyboard, for the main
// loop to take one per pass. The arrows to a cell go rows first, then columns.
// - A left press on a playfield cell moves the cursor there.
// - A drag with the left button held moves on to each cell it enters and there applies the
//   last of Space, s, e and d typed; before any of them it only moves. The cells between two
//   reports, along a straight line, count as entered: a fast drag leaves no gaps.
// - The right button erases with d at the cell pressed and at each cell it enters.
// - A press outside the playfield, and its drag, do nothing; a drag that leaves the playfield
//   goes on where it comes back in. The middle button and the wheel do nothing.
class MouseGestures {
 public:
  // A key typed at the keyboard.
  void noteTyped(const Text& key);

  // Queues the keys of `event`, the cursor standing where the keys queued before leave it.
  void take(const MouseEvent& event, const Cursor& cursor);

  // The next key queued.
  std::optional<Text> nextKey();
  bool keysQueued() const noexcept { return !keys_.empty(); }

  // Ends the gesture of the button held: its further reports do nothing until a new press.
  void endGesture() noexcept { held_ = MouseButton::none; }

  // The gesture that the keys queued last belong to: counted from 1, one more at each press
  // of a button that does something.
  std::uint64_t gesture() const noexcept { return gesture_; }

 private:
  struct Cell {
    int row;
    int column;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  void press(const MouseEvent& event, Cell cursor, Cell pointer);
  void drag(Cell cursor, Cell pointer);
  void moveBetween(Cell from, Cell to);

  std::deque<Text> keys_;
  std::optional<Text> command_;  // the last command key typed
  MouseButton held_ = MouseButton::none;
  bool inPlayfield_ = false;  // the held button's last report was on the playfield
  std::uint64_t gesture_ = 0;
};

}  // namespace torvik
