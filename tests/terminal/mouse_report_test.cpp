/*
 * Checks that SGR mouse reports, ESC [ < button ; column ; row and then M or m, come out of the
 * KeyDecoder as mouse events, in order with the keys around them. The tables give bytes and the
 * inputs expected, and each case is decoded whole, split at every byte, and byte by byte. The
 * later tests put a pause inside or before a report, where the Esc may already have come out as a
 * key but the rest must not turn into typed text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace torvik {

// GoogleTest looks for PrintTo in the namespace of the argument's type, so this one stands in
// torvik, outside the unnamed namespace below.
void PrintTo(const ConsoleInput& input, std::ostream* out) {
  if (!input.mouse) {
    *out << "key " << ::testing::PrintToString(input.key);
    return;
  }
  const MouseEvent& event = *input.mouse;
  *out << "mouse button " << static_cast<int>(event.button) << " action "
       << static_cast<int>(event.action) << " at " << event.row << "," << event.column;
}

namespace terminal {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr auto kLeft = MouseButton::left;
constexpr auto kRight = MouseButton::right;
constexpr auto kPress = MouseAction::press;
constexpr auto kMotion = MouseAction::motion;
constexpr auto kRelease = MouseAction::release;

// Row comes before column here, but a report sends the column first: "<0;10;5M" is mouse(kLeft,
// kPress, 5, 10).
ConsoleInput mouse(MouseButton button, MouseAction action, int row, int column) {
  return {{}, MouseEvent{button, action, row, column}};
}

// A key has no mouse event; that is how PrintTo above tells the two apart.
ConsoleInput key(Text text) {
  return {std::move(text), std::nullopt};
}

// A read of this text stands for the pause passing with nothing more read.
const std::string kPause = "<pause>";

// Unlike takeKey, takeInput gives keys and reports alike, so the result also shows their order.
// Inputs are collected after every read and every pause, and one last pause always follows, to
// release an Esc still held.
std::vector<ConsoleInput> decodeReads(const std::vector<std::string>& reads) {
  KeyDecoder decoder;
  std::vector<ConsoleInput> inputs;
  auto collect = [&] {
    while (auto input = decoder.takeInput()) inputs.push_back(*input);
  };
  for (const std::string& read : reads) {
    if (read == kPause) {
      decoder.expire();
    } else {
      decoder.feed(read);
    }
    collect();
  }
  decoder.expire();
  collect();
  return inputs;
}

struct ReportCase {
  const char* name;
  std::string bytes;
  std::vector<ConsoleInput> inputs;
};

void PrintTo(const ReportCase& reportCase, std::ostream* out) {
  *out << reportCase.name;
}

class MouseReports : public ::testing::TestWithParam<ReportCase> {};

// However a terminal's bytes are split across reads, they come to the same keys and reports.
TEST_P(MouseReports, DecodeAlikeSplitAtEveryByte) {
  const ReportCase& c = GetParam();
  EXPECT_THAT(decodeReads({c.bytes}), ElementsAreArray(c.inputs));
  // Splits run from 1 to size - 1, so neither half is empty. No pause passes between the halves,
  // and the trace names the split that failed.
  for (std::size_t split = 1; split < c.bytes.size(); ++split) {
    SCOPED_TRACE("split after byte " + std::to_string(split));
    EXPECT_THAT(decodeReads({c.bytes.substr(0, split), c.bytes.substr(split)}),
                ElementsAreArray(c.inputs));
  }
  std::vector<std::string> byteByByte;
  for (const char byte : c.bytes) byteByByte.emplace_back(1, byte);
  EXPECT_THAT(decodeReads(byteByByte), ElementsAreArray(c.inputs));
}

// The low two bits of the first number choose the button: 0 left, 1 middle, 2 right, 3 none.
// Adding 4, 8 or 16 marks a modifier, which is ignored, 32 marks motion and 64 the wheel. So 60 =
// 32 + 16 + 8 + 4 is a left drag, and 35 = 32 + 3 is motion with no button. A final m means
// release. 65535 is still accepted as a column; the malformed cases refuse 65536.
INSTANTIATE_TEST_SUITE_P(
    Buttons, MouseReports,
    ::testing::Values(
        ReportCase{"left_press_and_release",
                   "\x1b[<0;10;5M\x1b[<0;10;5m",
                   {mouse(kLeft, kPress, 5, 10), mouse(kLeft, kRelease, 5, 10)}},
        ReportCase{"middle_and_right",
                   "\x1b[<1;2;3M\x1b[<2;39;22M",
                   {mouse(MouseButton::middle, kPress, 3, 2), mouse(kRight, kPress, 22, 39)}},
        ReportCase{"drags",
                   "\x1b[<32;11;5M\x1b[<34;12;6M",
                   {mouse(kLeft, kMotion, 5, 11), mouse(kRight, kMotion, 6, 12)}},
        ReportCase{"modifiers_leave_the_button",
                   "\x1b[<4;1;1M\x1b[<8;1;1M\x1b[<16;1;1M\x1b[<60;1;1M",
                   {mouse(kLeft, kPress, 1, 1), mouse(kLeft, kPress, 1, 1),
                    mouse(kLeft, kPress, 1, 1), mouse(kLeft, kMotion, 1, 1)}},
        ReportCase{
            "wheel_and_extra_buttons",
            "\x1b[<64;8;8M\x1b[<65;8;8M\x1b[<128;8;8M",
            {mouse(MouseButton::wheel, kPress, 8, 8), mouse(MouseButton::wheel, kPress, 8, 8),
             mouse(MouseButton::other, kPress, 8, 8)}},
        ReportCase{
            "motion_without_a_button", "\x1b[<35;4;4M", {mouse(MouseButton::none, kMotion, 4, 4)}},
        ReportCase{"far_cells", "\x1b[<0;65535;300M", {mouse(kLeft, kPress, 300, 65535)}}));

// 'H' and 'P' are the scan codes 72 and 80, Up and Down. What cuts a report off still counts: the
// control byte or the arrow comes through, and the report's digits are lost.
INSTANTIATE_TEST_SUITE_P(
    AmongKeys, MouseReports,
    ::testing::Values(
        ReportCase{"between_keys",
                   "s\x1b[<0;10;5M \x1b[A",
                   {key("s"), mouse(kLeft, kPress, 5, 10), key(" "), key(Text{'\0', 'H'})}},
        ReportCase{"after_an_esc", "\x1b\x1b[<0;10;5M", {key("\x1b"), mouse(kLeft, kPress, 5, 10)}},
        ReportCase{"a_control_byte_cuts_it_off", "\x1b[<0;10\x03", {key("\x03")}},
        ReportCase{"an_esc_cuts_it_off", "\x1b[<0;10\x1b[B", {key(Text{'\0', 'P'})}}));

// A malformed report is dropped whole: none of its bytes comes out as a key.
INSTANTIATE_TEST_SUITE_P(
    Malformed, MouseReports,
    ::testing::Values(ReportCase{"two_numbers", "\x1b[<0;10Ms", {key("s")}},
                      ReportCase{"four_numbers", "\x1b[<0;1;2;3Ms", {key("s")}},
                      ReportCase{"empty_number", "\x1b[<0;;5Ms", {key("s")}},
                      ReportCase{"cell_zero", "\x1b[<0;0;5M\x1b[<0;5;0Ms", {key("s")}},
                      ReportCase{"too_large", "\x1b[<0;65536;5Ms", {key("s")}},
                      ReportCase{"other_final", "\x1b[<0;10;5ds", {key("s")}},
                      ReportCase{
                          "other_bytes_inside", "\x1b[<0:1;10;5M\x1b[<0;1 0;5Ms", {key("s")}},
                      ReportCase{"overlong", "\x1b[<" + std::string(100, '1') + "Ms", {key("s")}}));

TEST(MouseReportAcrossThePause, TheRestOfACutReportIsNoKeys) {
  // The pause settles a lone Esc, and the report's rest still comes out as the report.
  EXPECT_THAT(decodeReads({"\x1b", kPause, "[<0;10;5M"}),
              ElementsAreArray({key("\x1b"), mouse(kLeft, kPress, 5, 10)}));
  // The "[" arrives alone here, so it must be held until the "<" shows that it belongs to a
  // report.
  EXPECT_THAT(decodeReads({"\x1b", kPause, "[", "<0;10;5M"}),
              ElementsAreArray({key("\x1b"), mouse(kLeft, kPress, 5, 10)}));
  // With the "[" already read, the Esc is not alone, so the pause releases no Esc key, unlike in
  // the two cases above.
  EXPECT_THAT(decodeReads({"\x1b[", kPause, "<0;10;5M"}),
              ElementsAreArray({mouse(kLeft, kPress, 5, 10)}));
  // A report once begun waits past the pause.
  EXPECT_THAT(decodeReads({"\x1b[<0;1", kPause, "0;5M"}),
              ElementsAreArray({mouse(kLeft, kPress, 5, 10)}));
  // However many pauses pass, the half-read report waits, and the s after its final M is an
  // ordinary key.
  EXPECT_THAT(decodeReads({"\x1b[<", kPause, kPause, "0;10;5Ms"}),
              ElementsAreArray({mouse(kLeft, kPress, 5, 10), key("s")}));
}

// Only "[<" directly after a settled Esc is taken for a report's rest. "[A" there is two typed
// keys, not Up; a pause after the "[" releases it as a key; and an s in between ends the link with
// the Esc, so all nine characters of "[<0;10;5M" come out as keys.
TEST(MouseReportAcrossThePause, KeysAfterAnEscStayKeys) {
  EXPECT_THAT(decodeReads({"\x1b", kPause, "s"}), ElementsAreArray({key("\x1b"), key("s")}));
  EXPECT_THAT(decodeReads({"\x1b", kPause, "[A"}),
              ElementsAreArray({key("\x1b"), key("["), key("A")}));
  EXPECT_THAT(decodeReads({"\x1b", kPause, "[", kPause, "<"}),
              ElementsAreArray({key("\x1b"), key("["), key("<")}));
  EXPECT_THAT(decodeReads({"\x1b", kPause, "s", "[<0;10;5M"}),
              ElementsAreArray({key("\x1b"), key("s"), key("["), key("<"), key("0"), key(";"),
                                key("1"), key("0"), key(";"), key("5"), key("M")}));
}

// A pause would settle nothing here, so awaitsPause must be false even though takeInput has
// nothing to give yet.
TEST(MouseReportAcrossThePause, AHeldReportNeedsNoPause) {
  KeyDecoder decoder;
  decoder.feed("\x1b[<0;10");
  EXPECT_FALSE(decoder.awaitsPause());
  EXPECT_EQ(decoder.takeInput(), std::nullopt);
  decoder.feed(";5M");
  EXPECT_EQ(decoder.takeInput(), mouse(kLeft, kPress, 5, 10));
}

// The first takeKey skips the press to reach the s, and the second uses up the release and finds
// no key. The empty takeInput after them shows that skipped reports are discarded, not kept for
// later.
TEST(MouseReports, TakeKeyPassesOverThem) {
  KeyDecoder decoder;
  decoder.feed("\x1b[<0;10;5Ms\x1b[<0;10;5m");
  EXPECT_EQ(decoder.takeKey(), Text("s"));
  EXPECT_EQ(decoder.takeKey(), std::nullopt);
  EXPECT_EQ(decoder.takeInput(), std::nullopt);
  EXPECT_THAT(decodeReads({}), IsEmpty());
}

}  // namespace
}  // namespace terminal
}  // namespace torvik
