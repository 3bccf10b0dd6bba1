#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/mouse_event.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/terminal_probe.hpp"
#include "terminal/terminal_profile.hpp"

namespace torvik::terminal {

// Everything that comes from the terminal, as one machine fed bytes and the time: the keys,
// the mouse reports and the answers to the questions, the pause that settles a lone Esc, and
// whether a poll may wait. It does no I/O: the caller reads, feeds, waits until `deadline()`
// and calls `advance`.
class TerminalInput {
 public:
  using Clock = std::chrono::steady_clock;

  // `assumed`: what TERM, the locale and the terminfo entry say about the terminal.
  explicit TerminalInput(const TerminalProfile& assumed) noexcept;

  // The questions, to be sent before the first picture, to be drawn with `profile()`; from
  // now on answers are owed.
  std::string ask(Clock::time_point now);

  // Bytes read from the terminal at `now`.
  void feed(std::string_view bytes, Clock::time_point now);

  // The time is `now`: what waited for a pause, or for answers that did not come, is settled.
  void advance(Clock::time_point now);

  // When `advance` has something to settle next; nullopt while nothing waits for the time.
  std::optional<Clock::time_point> deadline() const noexcept;

  // The oldest key or mouse report decoded so far.
  std::optional<ConsoleInput> take();

  // Whether the next poll may wait for input: only once a poll found nothing, and while the
  // picture is settled, since a pass that applied a key may have changed more than it drew.
  bool mayWait(bool pictureSettled) const noexcept {
    return pictureSettled && !inputAtLastTake_ && !queued();
  }

  // Throws away the keys and reports decoded so far; the bytes of one still unfinished stay,
  // so that its rest is not taken for keys.
  void dropDecoded() noexcept;

  // Whether answers are still owed, or the rest of a sequence begun, which whoever reads the
  // terminal next would take for typed input.
  bool owesInput() const noexcept;
  // How long to read on for what is owed, when the terminal is to be given back at `now`.
  Clock::time_point owedUntil(Clock::time_point now) const noexcept;

  // True once after the answers changed the profile, which the picture is then drawn with.
  bool takeProfileChange() noexcept;
  const TerminalProfile& profile() const noexcept { return probe_.profile(); }

  // The terminal holds a lone Esc back for as long as it reports the mouse, so the mouse is
  // better left to it.
  bool mouseHoldsEsc() const noexcept;

 private:
  bool queued() const noexcept { return decoder_.hasInput(); }
  bool answersOwed() const noexcept { return probe_.started() && !probe_.settled(); }

  TerminalProbe probe_;
  KeyDecoder decoder_;
  Clock::time_point escapeDue_{};
  bool inputAtLastTake_ = false;
  bool profileChanged_ = false;
};

}  // namespace torvik::terminal
