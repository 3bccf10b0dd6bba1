#include "terminal/terminal_input.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace torvik::terminal {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using Clock = TerminalInput::Clock;
using Milliseconds = std::chrono::milliseconds;

const Clock::time_point kStart = Clock::time_point{} + 1h;

ConsoleInput key(std::string_view text) {
  return {Text(text), std::nullopt};
}

ConsoleInput leftPress(int row, int column) {
  return {{}, MouseEvent{MouseButton::left, MouseAction::press, row, column}};
}

// A read of the terminal: its bytes, that long after the previous read.
struct Read {
  Milliseconds after;
  std::string bytes;
};

struct Outcome {
  std::vector<ConsoleInput> inputs;
  bool utf8 = false;  // the first cursor report was taken as the answer that shows UTF-8
};

// Asks the questions, feeds the reads with the clock stepping 1 ms at a time through every
// gap and for 100 ms after the last, and collects what comes out. Nothing may come out
// before `deadline()` said, unless a read came.
Outcome run(const std::vector<Read>& reads) {
  TerminalInput input(TerminalProfile{});
  Clock::time_point now = kStart;
  input.ask(now);
  Outcome outcome;
  const auto collect = [&](bool readCame) {
    while (std::optional<ConsoleInput> taken = input.take()) {
      outcome.inputs.push_back(*taken);
      EXPECT_TRUE(readCame) << "an input came out between reads, before its deadline";
    }
  };
  const auto stepTo = [&](Clock::time_point until) {
    while (now < until) {
      now += 1ms;
      const std::optional<Clock::time_point> due = input.deadline();
      input.advance(now);
      collect(due && now >= *due);
    }
  };
  for (const Read& read : reads) {
    stepTo(now + read.after);
    input.feed(read.bytes, now);
    input.advance(now);
    collect(true);
  }
  stepTo(now + 100ms);
  outcome.utf8 = input.profile().utf8;
  return outcome;
}

struct InputCase {
  const char* name;
  std::string bytes;
  std::vector<ConsoleInput> inputs;
  bool answered = false;  // the bytes hold the answer to the first cursor question
};

void PrintTo(const InputCase& inputCase, std::ostream* out) {
  *out << inputCase.name;
}

class TerminalInputs : public ::testing::TestWithParam<InputCase> {
 protected:
  void expect(const std::vector<Read>& reads, const std::string& how) {
    const Outcome outcome = run(reads);
    EXPECT_THAT(outcome.inputs, ElementsAreArray(GetParam().inputs)) << how;
    EXPECT_EQ(outcome.utf8, GetParam().answered) << how;
  }
};

TEST_P(TerminalInputs, SameWholeSplitOrSlow) {
  const std::string& bytes = GetParam().bytes;
  expect({{0ms, bytes}}, "whole");
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    expect({{0ms, bytes.substr(0, cut)}, {1ms, bytes.substr(cut)}},
           "split after byte " + std::to_string(cut));
  }
  // Byte after byte, each one well inside the pause of the one before.
  std::vector<Read> slow;
  for (const char byte : bytes) slow.push_back({slow.empty() ? 0ms : 10ms, std::string(1, byte)});
  expect(slow, "a byte every 10 ms");
}

const Text kEsc = "\x1b";
const Text kUp = Text{'\0', 'H'};

INSTANTIATE_TEST_SUITE_P(
    EscGlued, TerminalInputs,
    ::testing::Values(
        InputCase{"lone_esc", "\x1b", {key(kEsc)}},
        InputCase{"to_a_plain_key", "\x1bx", {key(kEsc), key("x")}},
        InputCase{"to_j", "\x1bj", {key(kEsc), key("j")}},
        InputCase{"to_an_arrow", "\x1b\x1b[A", {key(kEsc), key(kUp)}},
        InputCase{"to_another_esc", "\x1b\x1b", {key(kEsc), key(kEsc)}},
        InputCase{"to_a_mouse_report", "\x1b\x1b[<0;10;5M", {key(kEsc), leftPress(5, 10)}},
        InputCase{"to_a_cursor_report", "\x1b\x1b[1;2R", {key(kEsc)}, true},
        InputCase{"after_a_key", "j\x1b", {key("j"), key(kEsc)}},
        InputCase{"after_a_mouse_report", "\x1b[<0;10;5M\x1b", {leftPress(5, 10), key(kEsc)}},
        InputCase{"after_a_cursor_report", "\x1b[1;2R\x1b", {key(kEsc)}, true}));

INSTANTIATE_TEST_SUITE_P(Sequences, TerminalInputs,
                         ::testing::Values(InputCase{"arrow", "\x1b[A", {key(kUp)}},
                                           InputCase{
                                               "mouse_report", "\x1b[<0;10;5M", {leftPress(5, 10)}},
                                           InputCase{"cursor_report", "\x1b[1;2R", {}, true}));

TEST(TerminalInput, ALoneEscComesOutWhenItsPauseHasPassed) {
  TerminalInput input(TerminalProfile{});
  input.feed("\x1b", kStart);
  ASSERT_TRUE(input.deadline());
  const Clock::time_point due = *input.deadline();
  EXPECT_GT(due, kStart);
  input.advance(due - 1ms);
  EXPECT_EQ(input.take(), std::nullopt);
  input.advance(due);
  EXPECT_EQ(input.take(), key(kEsc));
  EXPECT_EQ(input.deadline(), std::nullopt);  // nothing is owed: no question was asked
}

TEST(TerminalInput, OwesTheAnswersUntilThePrimaryAttributesCome) {
  TerminalInput input(TerminalProfile{});
  EXPECT_FALSE(input.owesInput());
  input.ask(kStart);
  EXPECT_TRUE(input.owesInput());
  EXPECT_LE(input.owedUntil(kStart + 10ms), kStart + 10ms + 1s);
  input.feed("\x1b[1;2R\x1b[>41;379;0c\x1b[?64;1", kStart + 10ms);
  EXPECT_TRUE(input.owesInput());
  input.feed("c", kStart + 11ms);
  EXPECT_FALSE(input.owesInput());
  EXPECT_EQ(input.take(), std::nullopt);  // no answer came out as keys
}

TEST(TerminalInput, OwesTheRestOfAReportBegun) {
  TerminalInput input(TerminalProfile{});
  input.feed("\x1b[<0;10", kStart);
  EXPECT_TRUE(input.owesInput());
  input.feed(";5M", kStart + 1ms);
  EXPECT_FALSE(input.owesInput());
}

TEST(TerminalInput, GivesUpTheAnswersThatNeverCome) {
  TerminalInput input(TerminalProfile{});
  input.ask(kStart);
  const Clock::time_point limit = input.owedUntil(kStart);
  ASSERT_TRUE(input.deadline());
  input.advance(*input.deadline());
  EXPECT_FALSE(input.owesInput());
  EXPECT_LE(limit, kStart + 1s);
}

// A poll waits only once a poll found nothing and the picture stands as drawn.
TEST(TerminalInput, MayWaitOnlyAfterAPollWithoutInput) {
  TerminalInput input(TerminalProfile{});
  input.feed("ab", kStart);
  EXPECT_FALSE(input.mayWait(true));  // input is queued
  EXPECT_EQ(input.take(), key("a"));
  EXPECT_EQ(input.take(), key("b"));
  EXPECT_FALSE(input.mayWait(true));  // the pass that applies "b" may change the picture
  EXPECT_EQ(input.take(), std::nullopt);
  EXPECT_FALSE(input.mayWait(false));
  EXPECT_TRUE(input.mayWait(true));
}

}  // namespace
}  // namespace torvik::terminal
