#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/text.hpp"

namespace torvik::terminal {

// Turns the bytes a terminal sends for keys into the console's key texts. It does no I/O
// and keeps no clock: the caller feeds what it read, and calls `expire` once a short pause
// has passed with nothing more, which settles a lone Esc.
class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8 = true) noexcept : utf8_(utf8) {}

  void feed(std::string_view bytes);

  // The oldest key decoded so far. Keys that give no text never come out.
  std::optional<Text> takeKey();

  // True when the bytes held begin a key that more bytes may still finish.
  bool awaitingMore() const noexcept { return !pending_.empty() || skippingSequence_; }

  // The pause passed: the held bytes are decoded as they stand.
  void expire();

  // Forgets every held byte and every decoded key.
  void clear() noexcept;

 private:
  void decode(bool atPause);
  std::size_t skipSequenceRest(std::string_view bytes) noexcept;

  bool utf8_;
  bool skippingSequence_ = false;
  std::string pending_;
  std::deque<Text> keys_;
};

}  // namespace torvik::terminal
