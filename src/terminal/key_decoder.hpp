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
// lone Esc. A mouse report never comes out as keys, however it is split. An Esc that begins
// no sequence is the Esc key, whatever follows it: nothing here is typed with Alt.
class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8 = true) noexcept : utf8_(utf8) {}

  void feed(std::string_view bytes);

  // The oldest key decoded so far, passing over mouse reports. Keys that give no text never
  // come out.
  std::optional<Text> takeKey();

  // The oldest key or mouse report decoded so far.
  std::optional<ConsoleInput> takeInput();

  // True when the bytes held begin a key that the pause may settle.
  bool awaitingMore() const noexcept {
    return (!pending_.empty() && !holdingReport_) || skippingSequence_;
  }

  bool hasInput() const noexcept { return !inputs_.empty(); }
  // The bytes held are an unfinished mouse report.
  bool holdingReport() const noexcept { return holdingReport_; }

  // The pause passed: the held bytes are decoded as they stand.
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
  bool holdingReport_ = false;  // the bytes held are an unfinished mouse report
  std::string pending_;
  std::size_t cutAtPause_ = 0;  // bytes of a report's "ESC [" that the last pause settled
  std::deque<ConsoleInput> inputs_;
};

}  // namespace torvik::terminal
