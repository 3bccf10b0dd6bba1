#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvik::terminal {

// One answer of the terminal to a question the editor asked.
struct TerminalAnswer {
  enum class Kind { cursorPosition, primaryAttributes, secondaryAttributes, capability };
  Kind kind = Kind::cursorPosition;
  std::vector<int> numbers;  // the parameters, in order
  std::string text;          // a capability's "name=value" in hex, as sent; empty if refused
};

// Splits what comes from the terminal into its answers and the bytes of keys, whatever
// order they come in and however they are split between reads. Bytes that may still begin an
// answer are held until they turn out one way or the other, however long that takes; only a
// lone Esc, which may be the Esc key, is let go by `releaseLoneEscape`.
class AnswerSplitter {
 public:
  // A cursor position report has the bytes of a key with modifiers on some terminals, so it
  // counts as an answer only while one is awaited.
  void awaitCursorReports(int count) noexcept { cursorReportsAwaited_ = count; }

  // Appends the key bytes in `bytes` to `keys` and the answers to `answers`.
  void feed(std::string_view bytes, std::string& keys, std::vector<TerminalAnswer>& answers);

  bool holding() const noexcept { return !held_.empty(); }
  bool holdsLoneEscape() const noexcept { return held_ == "\x1b"; }

  // The pause for a lone Esc passed: it is a key after all.
  void releaseLoneEscape(std::string& keys);

 private:
  enum class Verdict { undecided, answer, keys };

  Verdict judge(std::vector<TerminalAnswer>& answers);
  Verdict judgeControlSequence(std::vector<TerminalAnswer>& answers);
  Verdict judgeDeviceString(std::vector<TerminalAnswer>& answers);

  std::string held_;
  int cursorReportsAwaited_ = 0;
};

}  // namespace torvik::terminal
