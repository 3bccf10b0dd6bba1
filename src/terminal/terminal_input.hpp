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
// the mouse reports and the answers to the questions, the one pause that settles a lone Esc,
// whether a poll may wait, the key wait's pause and the size notice's Esc. It does no I/O: the
// caller reads, feeds, waits until `deadline()` and calls `advance`.
// A sequence begun is never cut by a pause, whatever its length up to the bound. A lone Esc
// is the Esc key once the pause has passed with nothing after it; while answers are owed it
// waits for them, so that an answer cut just after its Esc is still an answer.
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
    return pictureSettled && !inputAtLastTake_ && !hasInput();
  }
  // Keys or reports decoded and not yet taken: the terminal is read again once they are.
  bool hasInput() const noexcept { return decoder_.hasInput(); }
  // Whether to read on while inputs wait untaken, so that they stay few.
  bool roomForInput() const noexcept;

  // Throws away the keys and reports decoded so far; the bytes of one still unfinished stay,
  // so that its rest is not taken for keys.
  void dropDecoded() noexcept;

  // Whether answers are still owed, or the rest of a sequence begun, which whoever reads the
  // terminal next would take for typed input.
  bool owesInput() const noexcept;
  // How long to read on for what is owed, when the terminal is to be given back at `now`:
  // owed answers until the probe's limit, counted from the questions.
  Clock::time_point owedUntil(Clock::time_point now) const noexcept;

  // The wait for any key after a failure's report, begun at `now`: keys already on their way
  // then are not taken as the answer. True once a key (not a mouse report) ends it.
  void beginKeyWait(Clock::time_point now) noexcept;
  bool keyWaitEnded(Clock::time_point now);

  // Esc typed at the size notice of the start, with nothing shown yet to answer: the start
  // gives up. The other keys wait for the picture.
  bool givesUpAtSizeNotice() const noexcept;

  // True once after the answers changed the profile, which the picture is then drawn with.
  bool takeProfileChange() noexcept;
  const TerminalProfile& profile() const noexcept { return probe_.profile(); }

  // The terminal holds a lone Esc back for as long as it reports the mouse, so the mouse is
  // better left to it.
  bool mouseHoldsEsc() const noexcept;

 private:
  bool answersOwed() const noexcept { return probe_.started() && !probe_.settled(); }
  bool holdsLoneEscape() const noexcept;
  std::optional<Clock::time_point> escapeKeyDue() const noexcept;

  TerminalProbe probe_;
  KeyDecoder decoder_;
  Clock::time_point escapeCame_{};  // when the lone Esc held came
  Clock::time_point keyWaitFrom_{};
  bool inputAtLastTake_ = false;
  bool profileChanged_ = false;
};

}  // namespace torvik::terminal
