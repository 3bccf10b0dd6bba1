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

// xterm's answers to the questions: UTF-8, REP of any glyph, its identity, 256 colours and
// its 35-byte primary device attributes, which come last.
const std::string kXtermAnswers =
    "\x1b[1;2R\x1b[1;4R\x1b[1;4R\x1b[>41;379;0c\x1bP1+r636f6c6f7273=323536\x1b\\"
    "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

struct Outcome {
  std::vector<ConsoleInput> inputs;
  bool profileChanged = false;  // an answer was taken
  bool owes = false;            // answers are still owed at the end
};

// Asks the questions, then, where `answered`, feeds xterm's answers at once. Feeds the reads
// with the clock stepping 1 ms at a time through every gap and for 100 ms after the last, and
// collects what comes out. Nothing may come out before `deadline()` said, unless a read came.
Outcome run(const std::vector<Read>& reads, bool answered) {
  TerminalInput input(TerminalProfile{});
  Clock::time_point now = kStart;
  input.ask(now);
  if (answered) input.feed(kXtermAnswers, now);
  input.takeProfileChange();
  Outcome outcome;
  const auto collect = [&](bool readCame) {
    outcome.profileChanged = input.takeProfileChange() || outcome.profileChanged;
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
  outcome.owes = input.owesInput();
  return outcome;
}

// The bytes whole, cut in two at every byte with `gap` between the parts, and, where
// `byteByByte`, one byte every `gap`.
std::vector<std::pair<std::string, std::vector<Read>>> splits(const std::string& bytes,
                                                              Milliseconds gap, bool byteByByte) {
  std::vector<std::pair<std::string, std::vector<Read>>> ways = {{"whole", {{0ms, bytes}}}};
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    ways.push_back({"cut after byte " + std::to_string(cut) + ", " + std::to_string(gap.count()) +
                        " ms between",
                    {{0ms, bytes.substr(0, cut)}, {gap, bytes.substr(cut)}}});
  }
  if (!byteByByte) return ways;
  std::vector<Read> slow;
  for (const char byte : bytes) slow.push_back({slow.empty() ? 0ms : gap, std::string(1, byte)});
  ways.push_back({"a byte every " + std::to_string(gap.count()) + " ms", slow});
  return ways;
}

struct InputCase {
  const char* name;
  std::string bytes;
  std::vector<ConsoleInput> inputs;
  bool answer = false;      // the bytes are an answer, which the profile takes
  bool lastAnswer = false;  // the primary device attributes: nothing is owed after them
};

void PrintTo(const InputCase& inputCase, std::ostream* out) {
  *out << inputCase.name;
}

const Text kEsc = "\x1b";
const Text kUp = Text{'\0', 'H'};
const Text kDown = Text{'\0', 'P'};
const Text kF1 = Text{'\0', ';'};
const Text kCtrlLeft = Text{'\0', 's'};

// Once the answers are in, a lone Esc is the Esc key after the pause, and bytes that come
// within the pause of each other, however split, are the keys a terminal sent.
class OnceAnswered : public ::testing::TestWithParam<InputCase> {};

TEST_P(OnceAnswered, SameWholeSplitOrSlow) {
  for (const Milliseconds gap : {1ms, 10ms, 20ms}) {
    for (const auto& [how, reads] : splits(GetParam().bytes, gap, true)) {
      EXPECT_THAT(run(reads, true).inputs, ElementsAreArray(GetParam().inputs)) << how;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EscGlued, OnceAnswered,
    ::testing::Values(
        InputCase{"lone_esc", "\x1b", {key(kEsc)}},
        InputCase{"to_a_plain_key", "\x1bx", {key(kEsc), key("x")}},
        InputCase{"to_j", "\x1bj", {key(kEsc), key("j")}},
        InputCase{"to_an_arrow", "\x1b\x1b[A", {key(kEsc), key(kUp)}},
        InputCase{"to_another_esc", "\x1b\x1b", {key(kEsc), key(kEsc)}},
        InputCase{"to_a_mouse_report", "\x1b\x1b[<0;10;5M", {key(kEsc), leftPress(5, 10)}},
        InputCase{"after_a_key", "j\x1b", {key("j"), key(kEsc)}},
        InputCase{"after_a_mouse_report", "\x1b[<0;10;5M\x1b", {leftPress(5, 10), key(kEsc)}}));

INSTANTIATE_TEST_SUITE_P(
    Sequences, OnceAnswered,
    ::testing::Values(InputCase{"arrow", "\x1b[A", {key(kUp)}},
                      InputCase{"ss3_arrow", "\x1bOB", {key(kDown)}},
                      InputCase{"mouse_report", "\x1b[<0;10;5M", {leftPress(5, 10)}}));

// While answers are owed, every answer and every key sequence stays whole however it is cut
// and however long its parts take, the pause included: no Esc comes out of any.
class WhileAnswersOwed : public ::testing::TestWithParam<InputCase> {};

TEST_P(WhileAnswersOwed, OneAnswerOrKeyHoweverCut) {
  const InputCase& c = GetParam();
  // A byte every 30 ms brings the longest answer within the probe's time.
  for (const Milliseconds gap : {30ms, 50ms, 200ms}) {
    for (const auto& [how, reads] : splits(c.bytes, gap, gap == 30ms)) {
      const Outcome outcome = run(reads, false);
      EXPECT_THAT(outcome.inputs, ElementsAreArray(c.inputs)) << how;
      EXPECT_EQ(outcome.profileChanged, c.answer) << how;
      EXPECT_EQ(outcome.owes, !c.lastAnswer) << how;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WhileAnswersOwed,
    ::testing::Values(
        InputCase{"cursor_report", "\x1b[1;2R", {}, true},
        InputCase{"primary_attributes_of_xterm",
                  "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
                  {},
                  true,
                  true},
        InputCase{"primary_attributes_of_55_bytes",
                  "\x1b[?65;1;2;3;4;6;7;8;9;15;16;17;18;21;22;28;29;42;44;52c",
                  {},
                  true,
                  true},
        InputCase{"secondary_attributes", "\x1b[>41;379;0c", {}, true},
        InputCase{"capability", "\x1bP1+r636f6c6f7273=323536\x1b\\", {}, true},
        InputCase{
            "capability_refused_then_attributes", "\x1bP0+r\x1b\\\x1b[?62;22c", {}, true, true}));

INSTANTIATE_TEST_SUITE_P(
    Keys, WhileAnswersOwed,
    ::testing::Values(InputCase{"csi_arrow", "\x1b[A", {key(kUp)}},
                      InputCase{"ss3_arrow", "\x1bOB", {key(kDown)}},
                      InputCase{"ss3_f1", "\x1bOP", {key(kF1)}},
                      InputCase{"csi_ctrl_left", "\x1b[1;5D", {key(kCtrlLeft)}},
                      InputCase{"mouse_report", "\x1b[<0;10;5M", {leftPress(5, 10)}}));

// The pause of a lone Esc with the answers in: within it, what follows still belongs to the
// Esc; after it, the Esc is the key. A shorter pause would cut sequences that a link split.
// A sequence begun is never cut, however long its rest takes.
TEST(TerminalInput, ALoneEscWaitsItsPauseOnceAnswered) {
  EXPECT_THAT(run({{0ms, "\x1b"}, {20ms, "[A"}}, true).inputs, ElementsAreArray({key(kUp)}));
  EXPECT_THAT(run({{0ms, "\x1b"}, {30ms, "s"}}, true).inputs,
              ElementsAreArray({key(kEsc), key("s")}));
  EXPECT_THAT(run({{0ms, "\x1b["}, {500ms, "A"}}, true).inputs, ElementsAreArray({key(kUp)}));
  EXPECT_THAT(run({{0ms, "\x1bO"}, {500ms, "B"}}, true).inputs, ElementsAreArray({key(kDown)}));
}

// Typed while the answers are owed, a lone Esc waits for them, and comes out the pause after
// they are in: an answer cut right after its Esc is still an answer.
TEST(TerminalInput, ALoneEscWaitsForTheAnswersOwed) {
  TerminalInput input(TerminalProfile{});
  input.ask(kStart);
  input.feed("\x1b", kStart + 10ms);
  input.advance(kStart + 300ms);
  EXPECT_EQ(input.take(), std::nullopt);
  EXPECT_EQ(input.deadline(), kStart + 2s);
  input.feed(kXtermAnswers, kStart + 400ms);
  input.advance(kStart + 400ms);
  EXPECT_EQ(input.take(), key(kEsc));
  EXPECT_FALSE(input.owesInput());
}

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
  EXPECT_EQ(input.owedUntil(kStart + 10ms), kStart + 2s) << "the probe's limit, from the questions";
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
  ASSERT_TRUE(input.deadline());
  input.advance(*input.deadline());
  EXPECT_FALSE(input.owesInput());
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
