#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_answers.hpp"
#include "terminal/terminal_profile.hpp"

namespace torvik::terminal {

// Asks the terminal what it does, rather than trusting its name and the locale: whether it
// takes UTF-8, which glyphs REP repeats, which terminal it is and how many colours it has.
// The questions go out with the first picture and the answers are read as they come; until
// one confirms an ability, the picture is drawn without it. Pure logic: bytes and the time
// in, bytes, the profile to draw with and the next deadline out.
class TerminalProbe {
 public:
  using Clock = std::chrono::steady_clock;

  // `assumed`: what TERM, the locale and the terminfo entry say; it stands until `start`.
  explicit TerminalProbe(const TerminalProfile& assumed) noexcept;

  // The questions, to be sent before the first picture, which clears what they wrote.
  std::string start(Clock::time_point now);

  // Bytes from the terminal: the keys among them are appended to `keys`. True when the
  // profile changed, so that the picture is to be drawn again with it.
  bool feed(std::string_view bytes, std::string& keys);

  // To be called once `deadline()` has passed: the questions still open are given up. The
  // profile stays as it is: an answer that comes later may still change the colours, but
  // not the background.
  void expire(Clock::time_point now);

  std::optional<Clock::time_point> deadline() const noexcept;

  const TerminalProfile& profile() const noexcept { return profile_; }

  // The terminal answered every question, or the time for them passed.
  bool settled() const noexcept { return settled_; }
  bool started() const noexcept { return started_; }
  // When the questions still open are given up.
  Clock::time_point giveUpTime() const noexcept { return giveUpAt_; }
  // Bytes are held that may still turn out an answer.
  bool holding() const noexcept { return splitter_.holding(); }
  // A lone Esc is held, which may begin an answer or be the Esc key; `releaseLoneEscape`
  // appends it to `keys` as the key.
  bool holdsLoneEscape() const noexcept { return splitter_.holdsLoneEscape(); }
  void releaseLoneEscape(std::string& keys) { splitter_.releaseLoneEscape(keys); }
  // The terminal that the secondary device attributes named; unknown until they come.
  TerminalKind kind() const noexcept { return kind_; }

 private:
  bool take(const TerminalAnswer& answer);
  bool takeCursorReport(int column);
  bool takeTerminalIdentity(const std::vector<int>& attributes);
  bool takeCapability(std::string_view hexText);

  TerminalProfile profile_;
  AnswerSplitter splitter_;
  int cursorReportsSeen_ = 0;
  TerminalKind kind_ = TerminalKind::unknown;
  bool started_ = false;
  bool settled_ = false;
  Clock::time_point giveUpAt_{};
};

}  // namespace torvik::terminal
