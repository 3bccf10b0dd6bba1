/*
 * Sorts the terminal's bytes one at a time: outside a sequence a byte goes straight to the keys,
 * and from an Esc on the bytes gather in `held_`. After each byte added, the whole of `held_` is
 * judged anew, by its second byte, as a control sequence or a device string, so no parsing
 * position is kept between calls. The verdict leaves the bytes waiting, turns them into an answer
 * or hands them over as keys; the last two empty `held_`.
 */
#include "terminal/terminal_answers.hpp"

#include <algorithm>
#include <charconv>

#include "terminal/control_sequences.hpp"

namespace torvik::terminal {

namespace {

constexpr char kEscape = '\x1b';
using control::kLongestSequence;

bool isParameter(char byte) {
  return (byte >= '0' && byte <= '9') || byte == ';';
}

bool isFinal(char byte) {
  return byte >= 0x40 && byte <= 0x7e;
}

// An empty parameter counts as 0, so "5;;7" gives 5, 0, 7 and empty text a single 0. A number too
// large for an int stays 0 too, since from_chars then leaves it untouched.
std::vector<int> numbersIn(std::string_view parameters) {
  std::vector<int> numbers;
  while (true) {
    const std::size_t end = std::min(parameters.find(';'), parameters.size());
    int number = 0;
    std::from_chars(parameters.data(), parameters.data() + end, number);
    numbers.push_back(number);
    if (end == parameters.size()) return numbers;
    parameters.remove_prefix(end + 1);
  }
}

}  // namespace

void AnswerSplitter::feed(std::string_view bytes, std::string& keys,
                          std::vector<TerminalAnswer>& answers) {
  for (const char byte : bytes) {
    if (held_.empty()) {
      if (byte == kEscape) {
        held_ = byte;
      } else {
        keys += byte;
      }
      continue;
    }
    const bool inString = held_.size() > 1 && held_[1] == 'P';
    // Within a device string an Esc may begin the closing Esc \, so there it joins the held bytes
    // and is judged with them.
    if (byte == kEscape && !inString) {  // the held bytes were a key; this may begin an answer
      keys += held_;
      held_ = byte;
      continue;
    }
    held_ += byte;
    const Verdict verdict = judge(answers);
    if (verdict == Verdict::undecided) continue;
    if (verdict == Verdict::keys) keys += held_;
    held_.clear();
  }
}

void AnswerSplitter::releaseLoneEscape(std::string& keys) {
  if (!holdsLoneEscape()) return;
  keys += held_;
  held_.clear();
}

// Reads `held_[1]`, so two bytes must be held: `feed` calls it only after adding one to an Esc.
AnswerSplitter::Verdict AnswerSplitter::judge(std::vector<TerminalAnswer>& answers) {
  if (held_[1] == '[') return judgeControlSequence(answers);
  if (held_[1] == 'P') return judgeDeviceString(answers);
  return Verdict::keys;
}

// CSI ? ... c and CSI > ... c answer the attribute questions, CSI row ; column R the cursor's.
AnswerSplitter::Verdict AnswerSplitter::judgeControlSequence(std::vector<TerminalAnswer>& answers) {
  const std::string_view sequence(held_);
  if (sequence.size() < 3) return Verdict::undecided;
  const char mark = sequence[2];
  const bool marked = mark == '?' || mark == '>';
  // The mark alone has to wait: '?' is 0x3f and '>' 0x3e, both below the final bytes, so the
  // checks further down would make it keys.
  if (sequence.size() == 3 && marked) return Verdict::undecided;
  const std::string_view parameters =
      sequence.substr(marked ? 3 : 2, sequence.size() - (marked ? 4 : 3));
  const char last = sequence.back();
  if (isParameter(last)) {
    return sequence.size() < kLongestSequence ? Verdict::undecided : Verdict::keys;
  }
  if (!isFinal(last)) return Verdict::keys;
  for (const char byte : parameters) {
    if (!isParameter(byte)) return Verdict::keys;
  }
  TerminalAnswer answer;
  answer.numbers = numbersIn(parameters);
  if (marked && last == 'c') {
    answer.kind = mark == '?' ? TerminalAnswer::Kind::primaryAttributes
                              : TerminalAnswer::Kind::secondaryAttributes;
  } else if (!marked && last == 'R' && cursorReportsAwaited_ > 0 && answer.numbers.size() == 2) {
    answer.kind = TerminalAnswer::Kind::cursorPosition;
    // Each report uses up one awaited; at zero the same bytes are keys.
    --cursorReportsAwaited_;
  } else {
    return Verdict::keys;
  }
  answers.push_back(std::move(answer));
  return Verdict::answer;
}

// DCS 1 + r name=value ST answers a capability question, in hex; DCS 0 + r ST refuses it.
// Anything else is keys as soon as it shows, so that typed keys are not held for long.
AnswerSplitter::Verdict AnswerSplitter::judgeDeviceString(std::vector<TerminalAnswer>& answers) {
  const std::string_view body = std::string_view(held_).substr(2);
  const std::string_view lead = body.substr(0, 3);
  if (held_.size() > kLongestSequence) return Verdict::keys;
  // A lead still short passes as a prefix, so "1+" waits for its third byte.
  if (!std::string_view("1+r").starts_with(lead) && !std::string_view("0+r").starts_with(lead)) {
    return Verdict::keys;
  }
  const std::string_view rest = body.substr(lead.size());
  const std::size_t end = std::min(rest.find(kEscape), rest.size());
  const bool hex =
      rest.substr(0, end).find_first_not_of("0123456789abcdefABCDEF=") == std::string_view::npos;
  if (!hex) return Verdict::keys;
  // With no Esc yet, `end` is the size of `rest`; with the Esc as last byte, the one after it must
  // still come.
  if (lead.size() < 3 || end + 1 >= rest.size()) return Verdict::undecided;
  if (rest.substr(end) != "\x1b\\") return Verdict::keys;
  TerminalAnswer answer;
  answer.kind = TerminalAnswer::Kind::capability;
  if (body[0] == '1') answer.text = rest.substr(0, end);
  answers.push_back(std::move(answer));
  return Verdict::answer;
}

}  // namespace torvik::terminal
