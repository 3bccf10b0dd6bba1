#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/mouse_event.hpp"
#include "runtime/text.hpp"

namespace torvik::terminal {

// Turns the bytes a terminal sends for keys into the console's key texts, and its mouse
// reports into mouse events. It does no I/O and keeps no clock: the caller feeds what it
// read, and calls `expire` once a short pause has passed with nothing more, which settles a
// lone Esc, and nothing else: a sequence begun (Esc and `[`, `O`, `P`, `]`...) or a UTF-8
// character waits for its rest however long it takes, and only its length bound ends it.
// A mouse report never comes out as keys, however it is split. An Esc that begins no
// sequence is the Esc key, whatever follows it: nothing here is typed with Alt.
class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8 = true) noexcept : utf8_(utf8) {}

  void feed(std::string_view bytes);

  // The oldest key decoded so far, passing over mouse reports. Keys that give no text never
  // come out.
  std::optional<Text> takeKey();

  // The oldest key or mouse report decoded so far.
  std::optional<ConsoleInput> takeInput();

  // The bytes held wait for the pause: a lone Esc, or a `[` just after an Esc that a pause
  // settled, which may yet go on as a mouse report.
  bool awaitsPause() const noexcept {
    return pending_ == "\x1b" || (escapeCutByPause_ && !pending_.empty());
  }
  // The bytes held, or skipped, are an escape sequence begun and not yet ended.
  bool holdsSequence() const noexcept {
    return (pending_.size() > 1 && pending_[0] == '\x1b') || skippingSequence_;
  }

  bool hasInput() const noexcept { return !inputs_.empty(); }
  std::size_t inputCount() const noexcept { return inputs_.size(); }
  // Whether `key` is among the keys decoded and not yet taken.
  bool holdsKey(const Text& key) const noexcept;

  // The pause passed: a lone Esc held is the Esc key.
  void expire();

  // Whether the bytes still to come travel as UTF-8.
  void setUtf8(bool utf8) noexcept { utf8_ = utf8; }

  // Forgets the keys and reports decoded so far, but not the bytes held.
  void dropDecoded() noexcept { inputs_.clear(); }

 private:
  void decode(bool atPause);
  bool resumeCutReport();
  std::size_t skipSequenceRest(std::string_view bytes) noexcept;

  bool utf8_;
  bool skippingSequence_ = false;
  std::string pending_;
  bool escapeCutByPause_ = false;  // the last pause settled an Esc that a report may follow
  std::deque<ConsoleInput> inputs_;
};

}  // namespace torvik::terminal
