#include "terminal/terminal_input.hpp"

#include <algorithm>
#include <utility>

namespace torvik::terminal {

namespace {

using namespace std::chrono_literals;

// Bytes that may begin a key and get no further in this time are taken as they stand: a
// terminal writes a key's sequence whole, so a lone Esc is the Esc key.
constexpr auto kEscapePause = 25ms;
// The longest wait for owed answers as the terminal is given back: a terminal that answers
// late still answers within it, and one that never answers costs no more.
constexpr auto kOwedAnswersWait = 500ms;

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
  if (probe_.feed(bytes, now, keys)) {
    decoder_.setUtf8(probe_.profile().utf8);
    profileChanged_ = true;
  }
  if (keys.empty()) return;
  decoder_.feed(keys);
  if (decoder_.awaitingMore()) escapeDue_ = now + kEscapePause;
}

void TerminalInput::advance(Clock::time_point now) {
  const std::optional<Clock::time_point> probeDue = probe_.deadline();
  if (probeDue && now >= *probeDue) {
    std::string keys;
    probe_.expire(now, keys);
    if (!keys.empty()) {
      decoder_.feed(keys);
      escapeDue_ = now;  // the bytes the probe held back have waited their pause already
    }
  }
  if (decoder_.awaitingMore() && now >= escapeDue_) decoder_.expire();
}

std::optional<TerminalInput::Clock::time_point> TerminalInput::deadline() const noexcept {
  const std::optional<Clock::time_point> escape =
      decoder_.awaitingMore() ? std::optional(escapeDue_) : std::nullopt;
  return earlier(probe_.deadline(), escape);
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
  return answersOwed() || probe_.holding() || decoder_.holdingReport();
}

TerminalInput::Clock::time_point TerminalInput::owedUntil(Clock::time_point now) const noexcept {
  const Clock::time_point until = now + kOwedAnswersWait;
  return answersOwed() ? std::min(until, probe_.giveUpTime()) : until;
}

// GNU screen sends a lone Esc on only with the next key while its window reports the mouse.
bool TerminalInput::mouseHoldsEsc() const noexcept {
  return probe_.kind() == TerminalKind::gnuScreen;
}

bool TerminalInput::takeProfileChange() noexcept {
  return std::exchange(profileChanged_, false);
}

}  // namespace torvik::terminal
