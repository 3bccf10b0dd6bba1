/*
 * Checks how terminal bytes become the editor's key texts: a plain character is one byte, any
 * other key a NUL and a scan code. The tables pair a byte string with the keys expected from it,
 * and one parameterised test runs them all through decodeReads. The tests after them cover what
 * depends on time or on read boundaries: an Esc that may yet begin a sequence, sequences cut in
 * two, and strings that must give no key. Those about the pause mostly drive a KeyDecoder by hand,
 * to look at it before and after expire.
 */
#include "terminal/key_decoder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvik::terminal {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The scan code is the second byte. Codes above 127, such as 133 for F11, go through the cast to
// char, so compare whole texts rather than the byte as a number.
Text extended(int scanCode) {
  return Text{'\0', static_cast<char>(scanCode)};
}

// Feeds each read in turn, then lets the pause pass, and collects every key text.
std::vector<Text> decodeReads(const std::vector<std::string>& reads, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  std::vector<Text> keys;
  auto collect = [&] {
    while (auto key = decoder.takeKey()) keys.push_back(*key);
  };
  for (const std::string& read : reads) {
    decoder.feed(read);
    collect();
  }
  // The pause passes only here, after the last read. An Esc that ends an earlier read therefore
  // still joins the next one, while an Esc that ends the last read comes out as a key.
  decoder.expire();
  collect();
  return keys;
}

// The name serves only to label a failure. An empty list of keys means that the bytes must give
// nothing at all.
struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<Text> keys;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
void PrintTo(const KeyCase& keyCase, std::ostream* out) {
  *out << keyCase.name;
}

class KeySequences : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySequences, DecodeToTheirKeyTexts) {
  EXPECT_THAT(decodeReads({GetParam().bytes}), ElementsAreArray(GetParam().keys));
}

// The NUL case builds its string by count, because a literal "\0" would convert to an empty string
// and feed nothing.
INSTANTIATE_TEST_SUITE_P(
    Ordinary, KeySequences,
    ::testing::Values(KeyCase{"letter", "J", {"J"}}, KeyCase{"space", " ", {" "}},
                      KeyCase{"enter", "\r", {"\r"}},
                      KeyCase{"ctrl_c_z_backslash", "\x03\x1a\x1c", {"\x03", "\x1a", "\x1c"}},
                      KeyCase{"backspace", "\x7f", {"\b"}},
                      KeyCase{"ctrl_2", std::string(1, '\0'), {extended(3)}},
                      KeyCase{"several_in_one_read", "sde", {"s", "d", "e"}}));

// Terminals disagree on these keys, so each spelling must reach the same code: Up is 72, Down 80,
// Left 75 and Right 77, whether sent after ESC [ or ESC O. Home and End have four spellings here.
INSTANTIATE_TEST_SUITE_P(
    CursorKeys, KeySequences,
    ::testing::Values(KeyCase{"csi_arrows",
                              "\x1b[A\x1b[B\x1b[D\x1b[C",
                              {extended(72), extended(80), extended(75), extended(77)}},
                      KeyCase{"ss3_arrows",
                              "\x1bOA\x1bOB\x1bOD\x1bOC",
                              {extended(72), extended(80), extended(75), extended(77)}},
                      KeyCase{"xterm_home_end",
                              "\x1b[H\x1b[F\x1bOH\x1bOF",
                              {extended(71), extended(79), extended(71), extended(79)}},
                      KeyCase{"console_home_end", "\x1b[1~\x1b[4~", {extended(71), extended(79)}},
                      KeyCase{"rxvt_home_end", "\x1b[7~\x1b[8~", {extended(71), extended(79)}},
                      KeyCase{"page_insert_delete",
                              "\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
                              {extended(73), extended(81), extended(82), extended(83)}},
                      KeyCase{"shift_tab", "\x1b[Z", {extended(15)}},
                      KeyCase{"keypad_application_mode", "\x1bOp\x1bOk\x1bOM", {"0", "+", "\r"}}));

// F1 to F10 run from 59 to 68, but F11 and F12 are 133 and 134. The numbers in the sequences have
// gaps as well: 15 is F5, 17 is F6, 21 is F10 and 23 is F11.
INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, KeySequences,
    ::testing::Values(KeyCase{"ss3_f1_to_f4",
                              "\x1bOP\x1bOQ\x1bOR\x1bOS",
                              {extended(59), extended(60), extended(61), extended(62)}},
                      KeyCase{"rxvt_f1", "\x1b[11~", {extended(59)}},
                      KeyCase{"console_f1_f5", "\x1b[[A\x1b[[E", {extended(59), extended(63)}},
                      KeyCase{"f5_to_f12",
                              "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
                              {extended(63), extended(64), extended(68), extended(133),
                               extended(134)}}));

// The second parameter is one plus a sum of shift 1, alt 2 and ctrl 4. So 5 is ctrl, and 7 is ctrl
// with alt, which must give alt's 104 for F1 and not ctrl's 94. Shifted function keys start at 84,
// so shift F5 is 84 + 4 = 88. In the rxvt forms a final ^ means ctrl and a final $ means shift.
INSTANTIATE_TEST_SUITE_P(
    Modifiers, KeySequences,
    ::testing::Values(
        KeyCase{"ctrl_left_right", "\x1b[1;5D\x1b[1;5C", {extended(115), extended(116)}},
        KeyCase{"ctrl_home_end", "\x1b[1;5H\x1b[1;5F", {extended(119), extended(117)}},
        KeyCase{"ctrl_page_up_down", "\x1b[5;5~\x1b[6;5~", {extended(132), extended(118)}},
        KeyCase{"shift_arrow_is_the_arrow", "\x1b[1;2A", {extended(72)}},
        KeyCase{"shift_ctrl_alt_f1",
                "\x1b[1;2P\x1b[1;5P\x1b[1;3P",
                {extended(84), extended(94), extended(104)}},
        KeyCase{"shift_f5_ctrl_f10", "\x1b[15;2~\x1b[21;5~", {extended(88), extended(103)}},
        KeyCase{"shift_ctrl_alt_f11_f12",
                "\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;3~",
                {extended(135), extended(136), extended(137), extended(140)}},
        KeyCase{"alt_wins_over_ctrl", "\x1b[1;7P", {extended(104)}},
        KeyCase{"rxvt_ctrl_and_shift",
                "\x1b[5^\x1b[7^\x1b[11^\x1b[23$\x1bOc\x1b[a",
                {extended(132), extended(119), extended(94), extended(135), extended(116),
                 extended(72)}},
        KeyCase{"console_shifted_f3", "\x1b[25~", {extended(86)}},
        KeyCase{"combinations_without_a_text", "\x1b[1;5A\x1b[1;3D\x1b[2;5~\x1b[1;3H", {}}));

// Characters come out as their code page 437 bytes, so é is 0x82 and π is 0xE3. The superscript
// two would be 253 and must give no key. The euro sign and the emoji are not in the page: they
// vanish whole, and the x after them survives.
INSTANTIATE_TEST_SUITE_P(
    Typed, KeySequences,
    ::testing::Values(KeyCase{"accented", "\xc3\xa9\xc3\xbc", {"\x82", "\x81"}},
                      KeyCase{"glyphs", "\xe2\x96\x92\xcf\x80", {"\xb1", "\xe3"}},
                      KeyCase{"no_break_space", "\xc2\xa0", {"\xff"}},
                      KeyCase{"code_253_gives_nothing", "\xc2\xb2", {}},
                      KeyCase{"outside_the_page", "\xe2\x82\xac\xf0\x9f\x98\x80x", {"x"}}));

// Bad input must not spill its tail as typed keys. In the last case the lead byte 0xC3 is dropped
// but the "(" that breaks it off is kept, while the overlong E0 80 80 and the surrogate ED A0 80
// give nothing.
INSTANTIATE_TEST_SUITE_P(
    Garbage, KeySequences,
    ::testing::Values(KeyCase{"unknown_sequences_leak_nothing",
                              "\x1b[<0;10;5M\x1b[?1;2c\x1b[99~\x1b[I\x1b[1:2A\x1b[13;5u\x1bOE",
                              {}},
                      KeyCase{"control_breaks_off_a_sequence", "\x1b[1\x03", {"\x03"}},
                      KeyCase{"overlong_sequence", "\x1b[" + std::string(100, '1') + "Ax", {"x"}},
                      KeyCase{"broken_utf8", "\x80\xc3(\xe0\x80\x80\xed\xa0\x80z", {"(", "z"}}));

// A paste of "←" must not save and quit: the glyphs of the control codes 1..31 and 127 give
// no text, in UTF-8 and in Latin-1 alike, and what follows them still comes through.
TEST(KeyDecoder, TypedGlyphsOfControlCodesGiveNothing) {
  // A u8 literal holds char8_t in C++20, so the bytes are copied by iterator into the std::string
  // that feed takes.
  const std::u8string glyphs = u8"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂";
  EXPECT_THAT(decodeReads({std::string(glyphs.begin(), glyphs.end()) + "s"}),
              ElementsAreArray({"s"}));
  EXPECT_THAT(decodeReads({"\xb6\xa7s"}, false), ElementsAreArray({"s"}));  // Latin-1 ¶ and §
}

TEST(KeyDecoder, HoldsAnEscUntilThePausePasses) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_EQ(decoder.takeKey(), std::nullopt);
  EXPECT_TRUE(decoder.awaitsPause());
  decoder.expire();
  EXPECT_EQ(decoder.takeKey(), Text("\x1b"));
  EXPECT_FALSE(decoder.awaitsPause());
}

// A sequence or character begun is not cut by the pause, only a lone Esc is.
TEST(KeyDecoder, ThePauseSettlesOnlyALoneEsc) {
  EXPECT_THAT(decodeReads({"\x1b\x1b"}), ElementsAreArray({"\x1b", "\x1b"}));
  // Each of these could still be completed by a later read, so expire must neither turn it into
  // keys nor release its Esc.
  for (const std::string begun :
       {"\x1bO", "\x1b[1;", "\x1b[", "\x1bP1+r", "\x1b]11;", "\xe2\x96"}) {
    KeyDecoder decoder;
    decoder.feed(begun);
    decoder.expire();
    EXPECT_EQ(decoder.takeKey(), std::nullopt) << begun.substr(1);
  }
  EXPECT_THAT(decodeReads({"\x1bO", "B"}), ElementsAreArray({extended(80)}));
  EXPECT_THAT(decodeReads({"\x1b[1;", "5D"}), ElementsAreArray({extended(115)}));
}

// Strings (DCS, OSC, APC...) give no key; a control byte or another sequence breaks one off.
TEST(KeyDecoder, StringsGiveNoKey) {
  EXPECT_THAT(decodeReads({"\x1bP1+r636f\x1b\\s\x1b]11;rgb:0/0/0\a"
                           "e\x1b_x\x1b\\d"}),
              ElementsAreArray({"s", "e", "d"}));
  // The byte that breaks a string off keeps its own meaning: the carriage return is Enter, and ESC
  // [ A is Up. Of the two Escs in the last string, neither comes out as a key.
  EXPECT_THAT(decodeReads({"\x1bPzz\r\x1b]0;t\x1b[A\x1bPz\x1b\x1b[B"}),
              ElementsAreArray({Text("\r"), extended(72), extended(80)}));
  // The bound ends a runaway one: what comes after its 256 bytes is keys again.
  std::vector<Text> after(300 - 256, "z");
  // The 300 z's overrun the bound by 44, so 44 of them come out as keys, followed by the s.
  after.emplace_back("s");
  EXPECT_THAT(decodeReads({"\x1bP" + std::string(300, 'z') + "s"}), ElementsAreArray(after));
}

// Nothing is taken until both have arrived, so the settled Esc must queue ahead of the s and not
// swallow it.
TEST(KeyDecoder, EscThenAKeyAfterThePauseAreTwoKeys) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  decoder.expire();
  decoder.feed("s");
  EXPECT_EQ(decoder.takeKey(), Text("\x1b"));
  EXPECT_EQ(decoder.takeKey(), Text("s"));
}

TEST(KeyDecoder, SequencesSplitAcrossReadsComeOutWhole) {
  EXPECT_THAT(decodeReads({"\x1b", "[", "1;5", "D"}), ElementsAreArray({extended(115)}));
  EXPECT_THAT(decodeReads({"\x1bO", "P"}), ElementsAreArray({extended(59)}));
  EXPECT_THAT(decodeReads({"\x1b[", "[", "B"}), ElementsAreArray({extended(60)}));
  EXPECT_THAT(decodeReads({"\xe2", "\x96", "\x92"}), ElementsAreArray({"\xb1"}));
  // The decoder must remember across reads that it is discarding: all 80 digits and the final ~
  // go, and only the s is left.
  EXPECT_THAT(decodeReads({"\x1b[" + std::string(40, '2'), std::string(40, '2') + "~s"}),
              ElementsAreArray({"s"}));
}

// With UTF-8 off, the single byte 0xE9 is é, and 0xB2 is the superscript two that gives no key.
TEST(KeyDecoder, OutsideUtf8BytesAreLatin1) {
  EXPECT_THAT(decodeReads({"\xe9\xb2"}, false), ElementsAreArray({"\x82"}));
}

}  // namespace
}  // namespace torvik::terminal
