#include "terminal/terminal_input.hpp"

#include <algorithm>
#include <utility>

namespace torvik::terminal {

namespace {

using namespace std::chrono_literals;

// A lone Esc with nothing after it for this long is the Esc key: a terminal writes a key's
// sequence whole, and a link that splits one rarely delays its rest longer.
constexpr auto kEscapePause = 25ms;
// The longest wait for the rest of a sequence begun, as the terminal is given back: the
// terminal wrote it whole, so the rest is on its way.
constexpr auto kRestOfSequenceWait = 500ms;
// Keys typed within this time of a failure's report were on their way before it showed.
constexpr auto kKeyWaitPause = 200ms;
// Inputs left untaken beyond which the terminal is not read: a paste waits in the terminal.
constexpr std::size_t kMostInputsHeld = 512;

std::optional<TerminalInput::Clock::time_point> earlier(
    std::optional<TerminalInput::Clock::time_point> a,
    std::optional<TerminalInput::Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

TerminalInput::TerminalInput(const TerminalProfile& assumed) noexcept
    : probe_(assumed), decoder_(assumed.utf8) {}

std::string TerminalInput::ask(Clock::time_point now) {
  std::string questions = probe_.start(now);
  decoder_.setUtf8(probe_.profile().utf8);
  return questions;
}

void TerminalInput::feed(std::string_view bytes, Clock::time_point now) {
  std::string keys;
  if (probe_.feed(bytes, keys)) {
    decoder_.setUtf8(probe_.profile().utf8);
    profileChanged_ = true;
  }
  if (!keys.empty()) decoder_.feed(keys);
  // What the decoder holds for the pause, with more bytes after it, needs the pause no more.
  const bool heldCameLast = !probe_.holding() && !keys.empty() && keys.back() == bytes.back();
  if (decoder_.awaitsPause() && !heldCameLast) decoder_.expire();
  if (holdsLoneEscape()) escapeCame_ = now;  // the last byte fed, for nothing came after it
}

void TerminalInput::advance(Clock::time_point now) {
  const std::optional<Clock::time_point> probeDue = probe_.deadline();
  if (probeDue && now >= *probeDue) probe_.expire(now);
  if (const std::optional<Clock::time_point> escapeDue = escapeKeyDue();
      escapeDue && now >= *escapeDue) {
    std::string keys;
    probe_.releaseLoneEscape(keys);
    decoder_.feed(keys);
    decoder_.expire();
  }
}

std::optional<TerminalInput::Clock::time_point> TerminalInput::deadline() const noexcept {
  return earlier(probe_.deadline(), escapeKeyDue());
}

// When the lone Esc held becomes the Esc key; never while answers are owed, one of which it
// may begin.
std::optional<TerminalInput::Clock::time_point> TerminalInput::escapeKeyDue() const noexcept {
  if (!holdsLoneEscape() || answersOwed()) return std::nullopt;
  return escapeCame_ + kEscapePause;
}

bool TerminalInput::holdsLoneEscape() const noexcept {
  return probe_.holdsLoneEscape() || decoder_.awaitsPause();
}

bool TerminalInput::roomForInput() const noexcept {
  return decoder_.inputCount() < kMostInputsHeld;
}

std::optional<ConsoleInput> TerminalInput::take() {
  std::optional<ConsoleInput> input = decoder_.takeInput();
  inputAtLastTake_ = input.has_value();
  return input;
}

void TerminalInput::dropDecoded() noexcept {
  decoder_.dropDecoded();
}

bool TerminalInput::owesInput() const noexcept {
  return answersOwed() || probe_.holding() || decoder_.holdsSequence();
}

TerminalInput::Clock::time_point TerminalInput::owedUntil(Clock::time_point now) const noexcept {
  return answersOwed() ? probe_.giveUpTime() : now + kRestOfSequenceWait;
}

void TerminalInput::beginKeyWait(Clock::time_point now) noexcept {
  decoder_.dropDecoded();
  keyWaitFrom_ = now + kKeyWaitPause;
}

bool TerminalInput::keyWaitEnded(Clock::time_point now) {
  while (std::optional<ConsoleInput> input = take()) {
    if (now >= keyWaitFrom_ && !input->mouse) return true;
  }
  return false;
}

bool TerminalInput::givesUpAtSizeNotice() const noexcept {
  return decoder_.holdsKey(Text(1, '\x1b'));
}

// GNU screen sends a lone Esc on only with the next key while its window reports the mouse.
bool TerminalInput::mouseHoldsEsc() const noexcept {
  return probe_.kind() == TerminalKind::gnuScreen;
}

bool TerminalInput::takeProfileChange() noexcept {
  return std::exchange(profileChanged_, false);
}

}  // namespace torvik::terminal
