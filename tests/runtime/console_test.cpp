/*
 * Prints, polls and redirects through a 40-column console and checks what reaches the grid, the
 * scripted device and the string streams. Screen tests read cells and the output position back;
 * tests of redirected output compare the sink's bytes after a poll or `finishOutput`, since the
 * console holds written text back for a while. Both kinds rest on one placing rule: the room is 41
 * minus the column, and a text longer than that starts a new line first, unless it already begins
 * at column 1. In the poll tests the order of calls matters, because each poll compares the
 * picture with that of the poll before it.
 */
#include "runtime/console.hpp"
#include "runtime/key_texts.hpp"

#include <gtest/gtest.h>

#include "runtime/fatal_error.hpp"
#include "support/failure.hpp"
#include "support/fakes.hpp"
#include "support/screen_text.hpp"

namespace torvik {
namespace {

using testing::rowText;

using testing::failureNumber;
// The device is declared before the console because members are built in that order and the
// console is handed the device when it is built.
class ConsoleOnScreen : public ::testing::Test {
 protected:
  ConsoleOnScreen() { console.setWidth40(); }
  testing::ScriptedDevice device;
  Console console{{device}};
};

// The expected cell is looked up after the whole call, so a scroll shows in it: text printed on
// row 24 with a new line is expected on row 23.
struct WriteCase {
  const char* name;
  int row;
  int column;
  std::string text;
  LineEnd end;
  int firstRow;  // where the first character lands
  int firstColumn;
  int endRow;  // the output position afterwards
  int endColumn;
};

class WritingRules : public ConsoleOnScreen, public ::testing::WithParamInterface<WriteCase> {};

// The text must not be empty, since its first character is compared. The cast keeps characters
// above 127 from turning negative where char is signed.
TEST_P(WritingRules, Places) {
  const WriteCase& c = GetParam();
  console.locate(c.row, c.column);
  console.printText(c.text, c.end);
  EXPECT_EQ(console.grid().at(c.firstRow, c.firstColumn).code,
            static_cast<std::uint8_t>(c.text.front()));
  EXPECT_EQ(console.outputRow(), c.endRow);
  EXPECT_EQ(console.outputColumn(), c.endColumn);
}

const std::string k40(40, 'x');
// 256 is six rows of 40 and 16 more, so the text ends at column 17 of the seventh row it touches.
const std::string k256(256, 'y');

// Column 36 leaves room 5, so the six characters of "Lives:" go to row 2; column 35 leaves room 6
// and they stay, with the output position at 41. That position past the last column is kept until
// something else is printed, which is why a full row followed by a new line moves down one row and
// not two. Row 25 takes no part in scrolling: "r" stays there while the output position goes to
// row 24.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritingRules,
    ::testing::Values(
        WriteCase{"FortyFromColumnOneNewLineOnce", 5, 1, k40, LineEnd::newLine, 5, 1, 6, 1},
        WriteCase{"OneAtColumn40NewLineOnce", 5, 40, "z", LineEnd::newLine, 5, 40, 6, 1},
        WriteCase{"OneAtColumn40StaysAt41", 5, 40, "z", LineEnd::stay, 5, 40, 5, 41},
        WriteCase{"LivesAtRoom5StartsNewLine", 1, 36, "Lives:", LineEnd::stay, 2, 1, 2, 7},
        WriteCase{"LivesAtRoom6Stays", 1, 35, "Lives:", LineEnd::stay, 1, 35, 1, 41},
        WriteCase{"ThreeAtColumn38NewLineOnce", 3, 38, "abc", LineEnd::newLine, 3, 38, 4, 1},
        WriteCase{"LongTextFromColumnOneWraps", 3, 1, "12345678901234567890123456789012345678901",
                  LineEnd::stay, 3, 1, 4, 2},
        WriteCase{"Text256NotAtColumnOneStartsNewLine", 1, 5, k256, LineEnd::stay, 2, 1, 8, 17},
        WriteCase{"Text256AtColumnOneWrapsInPlace", 1, 1, k256, LineEnd::stay, 1, 1, 7, 17},
        WriteCase{"NewLineOnRow24Scrolls", 24, 1, "q", LineEnd::newLine, 23, 1, 24, 1},
        WriteCase{"NewLineOnRow25ScrollsToRow24", 25, 1, "r", LineEnd::newLine, 25, 1, 24, 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The first letter leaves the output position at column 41 of row 7. The wrap comes with the
// second letter, which lands on row 8 and leaves column 2.
TEST_F(ConsoleOnScreen, GlyphAfterColumn40GoesToNextRow) {
  console.locate(7, 40);
  console.printText("a", LineEnd::stay);
  console.printText("b", LineEnd::stay);  // room 0: a new line first
  EXPECT_EQ(console.grid().at(7, 40).code, 'a');
  EXPECT_EQ(console.grid().at(8, 1).code, 'b');
  EXPECT_EQ(console.outputColumn(), 2);
}

// The room check counts control codes, the cells never see them: "a\tb\a" fits on its row
// and leaves the output position behind "ab"; at column 38 it does not fit and goes below.
TEST_F(ConsoleOnScreen, ControlCodesAreNeitherStoredNorAdvance) {
  console.locate(7, 1);
  console.printText("a\tb\a", LineEnd::stay);
  EXPECT_EQ(rowText(console.grid(), 7).substr(0, 3), "ab ");
  EXPECT_EQ(console.outputColumn(), 3);
  // Room 3 would be enough for the three glyphs, but the text has five characters with its control
  // codes, so it starts on row 8 and row 7 stays blank.
  console.locate(7, 38);
  console.printText("c\rd\ne", LineEnd::stay);
  EXPECT_EQ(rowText(console.grid(), 7).substr(37), "   ");
  EXPECT_EQ(rowText(console.grid(), 8).substr(0, 4), "cde ");
  EXPECT_EQ(console.outputColumn(), 4);
}

// After "a" the room is 0, and a text of length 0 still fits it. No line is started before the
// text, so the one after it leads to row 8, not row 9.
TEST_F(ConsoleOnScreen, EmptyTextAlwaysFitsAndNewLineComesOnce) {
  console.locate(7, 40);
  console.printText("a", LineEnd::stay);
  console.printText("", LineEnd::newLine);
  EXPECT_EQ(console.outputRow(), 8);
  EXPECT_EQ(console.outputColumn(), 1);
}

TEST_F(ConsoleOnScreen, ScrollMovesRowsOneTo24AndKeepsRow25) {
  console.locate(2, 1);
  console.printText("second", LineEnd::stay);
  console.locate(25, 1);
  console.printText("bottom", LineEnd::stay);
  // The colour changes just before the scroll, so that the blank row 24 shows which colours fill
  // it: those in force at the scroll, not those of the rows that moved.
  console.setColor(14);
  console.locate(24, 1);
  console.printText("last", LineEnd::newLine);
  EXPECT_EQ(rowText(console.grid(), 1).substr(0, 6), "second");
  EXPECT_EQ(rowText(console.grid(), 23).substr(0, 4), "last");
  EXPECT_EQ(rowText(console.grid(), 24), std::string(40, ' '));
  EXPECT_EQ(console.grid().at(24, 1).foreground, 14);  // filled in the current colours
  EXPECT_EQ(rowText(console.grid(), 25).substr(0, 6), "bottom");
}

// The letter in the last cell shows that clearing reaches row 25 too, which scrolling leaves
// alone. The colour set before the clear stays in force for the text printed after it.
TEST_F(ConsoleOnScreen, ClearScreenBlanksAllAndHomesInCurrentColours) {
  console.locate(25, 40);
  console.printText("z", LineEnd::stay);
  console.setColor(14);
  console.clearScreen();
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(rowText(console.grid(), row), std::string(40, ' '));
  }
  EXPECT_EQ(console.grid().at(25, 40).background, 0);
  EXPECT_EQ(console.outputRow(), 1);
  EXPECT_EQ(console.outputColumn(), 1);
  console.printText("y", LineEnd::stay);
  EXPECT_EQ(console.grid().at(1, 1).foreground, 14);
}

// The fixture has already set the width once. A second call must keep cells, colour and output
// position, and must not take the device over again.
TEST_F(ConsoleOnScreen, SetWidth40OnFortyColumnsChangesNothing) {
  console.setColor(6);
  console.locate(3, 3);
  console.printText("k", LineEnd::stay);
  console.setWidth40();
  EXPECT_EQ(console.grid().at(3, 3).code, 'k');
  EXPECT_EQ(console.foreground(), 6);
  EXPECT_EQ(console.outputColumn(), 4);
  EXPECT_EQ(device.takeOvers, 1);
}

// 30 is 14 plus 16: the part above fifteen turns into the blink attribute, and the rest is the
// foreground.
TEST_F(ConsoleOnScreen, ColoursAboveFifteenBlink) {
  console.setColor(30);
  EXPECT_EQ(console.foreground(), 14);
  EXPECT_TRUE(console.blink());
  console.printText("b", LineEnd::stay);
  EXPECT_TRUE(console.grid().at(1, 1).blink);
}

TEST_F(ConsoleOnScreen, ArgumentsOutOfRangeAreIllegalFunctionCalls) {
  // Row 25 is a valid target although scrolling stops at row 24; 0 means that nothing failed.
  EXPECT_EQ(failureNumber([&] { console.locate(25, 1); }), 0);
  // The first pair spells out its type because the element type of the list is deduced from it;
  // the bare braces then convert to it.
  for (const auto& position : {std::pair{26, 1}, {0, 5}, {1, 41}, {1, 0}, {-1, -1}}) {
    EXPECT_EQ(failureNumber([&] { console.locate(position.first, position.second); }), 5)
        << position.first << "," << position.second;
  }
  EXPECT_EQ(failureNumber([&] { console.setColor(32); }), 5);
  EXPECT_EQ(failureNumber([&] { console.setColor(-1); }), 5);
}

// An empty text means that no key was waiting, which differs from the end of the input: the queue
// holds three entries, so the fourth poll throws.
TEST(ConsoleKeyboard, PollKeyPassesDeviceKeysAndTellsIfSettled) {
  testing::ScriptedDevice device;
  device.keys = {"", Text(keys::right), ""};
  Console console{{device}};
  console.setWidth40();
  EXPECT_EQ(console.pollKey(), "");
  EXPECT_EQ(console.pollKey(), keys::right);
  EXPECT_EQ(console.pollKey(), "");
  EXPECT_THROW(console.pollKey(), InputEnded);
}

TEST(ConsoleKeyboard, PictureIsSettledWhenItEqualsThePreviousPolls) {
  testing::ScriptedDevice device;
  device.keys.assign(5, "");
  Console console{{device}};
  console.setWidth40();
  console.printText("question", LineEnd::stay);
  console.pollKey();  // changed since the start
  console.pollKey();  // unchanged
  // Writing the star and the blank also moves the output position to row 13. The third poll still
  // counts as settled, so it is the cells that are compared, at the time of the poll and not at
  // each write.
  console.locate(12, 20);
  console.printText("*", LineEnd::newLine);
  console.locate(12, 20);
  console.printText(" ", LineEnd::newLine);  // written back: the picture is the same
  console.pollKey();
  console.printText("z", LineEnd::stay);
  console.pollKey();
  console.pollKey();
  EXPECT_EQ(device.settledAtPoll, (std::vector<bool>{false, true, true, false, true}));
}

// A pass that the editor says repeats settles the picture at the next poll although cells
// changed; the poll after it compares again, with the picture of that poll.
TEST(ConsoleKeyboard, ARepeatingPassSettlesTheNextPollOnly) {
  testing::ScriptedDevice device;
  device.keys.assign(4, "");
  Console console{{device}};
  console.setWidth40();
  console.pollKey();  // nothing written yet
  console.printText("*", LineEnd::stay);
  console.picturePassRepeats();
  console.pollKey();
  console.pollKey();
  // The mark set by `picturePassRepeats` was used up by the second poll, so this change counts
  // again and the fourth poll is not settled.
  console.printText("z", LineEnd::stay);
  console.pollKey();
  EXPECT_EQ(device.settledAtPoll, (std::vector<bool>{true, true, true, false}));
}

// The stream starts at its own column 1, whatever `locate` did. Three bytes bring it to column 4,
// the 38 letters do not fit and get a CR LF first, and the 40 letters fill a line from column 1
// with a single CR LF after them. Row 12 stays blank because redirected text is not drawn on the
// grid.
TEST(RedirectedOutput, TextGoesToTheStreamWithCrLfAndItsOwnColumn) {
  testing::ScriptedDevice device;
  testing::StringSink out;
  Console console{{device, &out}};
  console.setWidth40();
  console.locate(12, 20);  // acts on the screen only
  console.printText("ab\xB1", LineEnd::stay);
  console.printText(std::string(38, 'c'), LineEnd::newLine);  // room 37 at column 4
  console.printText(std::string(40, 'd'), LineEnd::newLine);
  console.finishOutput();
  EXPECT_EQ(out.bytes,
            "ab\xB1\r\n" + std::string(38, 'c') + "\r\n" + std::string(40, 'd') + "\r\n");
  EXPECT_EQ(rowText(console.grid(), 12), std::string(40, ' '));
}

// Rows of 40 glyphs, each but the last ended by CR LF.
std::string wrapped(std::size_t glyphs, char glyph) {
  std::string bytes;
  // For 45 glyphs this adds one row with CR LF and leaves 5 for the last line; 32767 gives 819
  // rows and 7 glyphs. A multiple of 40 would end in CR LF, so the lengths used here avoid that.
  for (std::size_t row = 0; row < glyphs / 40; ++row) bytes += std::string(40, glyph) + "\r\n";
  bytes += std::string(glyphs % 40, glyph);
  return bytes;
}

TEST(RedirectedOutput, LongTextWrapsWithCrLf) {
  // The longest text that the console takes, far beyond what it holds back for one pass.
  for (const std::size_t length : {std::size_t{45}, std::size_t{32767}}) {
    SCOPED_TRACE(length);
    testing::ScriptedDevice device;
    testing::StringSink out;
    Console console{{device, &out}};
    console.printText("ab", LineEnd::stay);
    // At column 3 the room is 38, so even the shorter text starts a new line before its first
    // glyph.
    console.printText(std::string(length, 'e'), LineEnd::stay);
    console.finishOutput();
    EXPECT_EQ(out.bytes, "ab\r\n" + wrapped(length, 'e'));
  }
}

// The 3000 lines come to 16890 bytes with their line ends. More than one write shows that the
// console handed some over before `finishOutput`, and the comparison shows that no byte was lost
// or doubled at the seams.
TEST(RedirectedOutput, LinesBeyondWhatThePassHoldsArriveWhole) {
  testing::ScriptedDevice device;
  testing::StringSink out;
  Console console{{device, &out}};
  std::string expected;
  for (int line = 0; line < 3000; ++line) {
    const std::string text = std::to_string(line);
    console.printText(text, LineEnd::newLine);
    expected += text + "\r\n";
  }
  console.finishOutput();
  EXPECT_EQ(out.bytes, expected);
  EXPECT_GT(out.writes, 1);
}

// Printing alone must not reach the sink. The poll hands over both texts together, before it
// returns the key.
TEST(RedirectedOutput, APassGoesToTheSinkInOneWriteBeforeANewKey) {
  testing::ScriptedDevice device;
  device.keys = {"a", "b"};
  testing::StringSink out;
  Console console{{device, &out}};
  console.printText("x", LineEnd::newLine);
  console.printText("yz", LineEnd::stay);
  EXPECT_EQ(out.writes, 0);
  EXPECT_EQ(console.pollKey(), "a");
  EXPECT_EQ(out.writes, 1);
  EXPECT_EQ(out.bytes, "x\r\nyz");
  EXPECT_EQ(console.pollKey(), "b");  // nothing new written: nothing handed over
  EXPECT_EQ(out.writes, 1);
}

TEST(RedirectedInput, EveryByteIsAKeyAndTheEndEndsTheRun) {
  testing::ScriptedDevice device;
  testing::StringSink out;
  // The length is given because the literal holds a zero byte. Blocks of 2 put that zero last in
  // the first block, so the console has to read on before it can tell that no arrow follows.
  testing::StringSource in(std::string("n\0\x1B", 3), 2);
  Console console{{device, &out, &in}};
  console.printText("q", LineEnd::stay);
  EXPECT_EQ(console.pollKey(), "n");
  EXPECT_EQ(out.flushes, 1);  // what was written is out before input is awaited
  EXPECT_EQ(console.pollKey(), std::string(1, '\0'));
  EXPECT_EQ(console.pollKey(), keys::escape);
  // Taking the last byte does not yet tell the end; the next poll finds it and returns an empty
  // text.
  EXPECT_FALSE(console.inputEnded());
  EXPECT_EQ(console.pollKey(), "");
  EXPECT_TRUE(console.inputEnded());
}

// Every key that a redirected input gives before it ends, read in blocks of `chunk` bytes.
std::vector<Text> redirectedKeys(const std::string& bytes, std::size_t chunk) {
  testing::ScriptedDevice device;
  testing::StringSource in(bytes, chunk);
  Console console{{device, nullptr, &in}};
  std::vector<Text> keys;
  // The end is tested after each poll, so the empty text that comes with it is not collected as a
  // key.
  for (Text key = console.pollKey(); !console.inputEnded(); key = console.pollKey()) {
    keys.push_back(key);
  }
  return keys;
}

// A zero is held until the next byte is known. In "\0\0H" the second zero is no arrow code, so the
// first becomes a key by itself and the second pairs with H. A zero with nothing after it is a key
// too.
TEST(RedirectedInput, ZeroAndScanCodeIsAnArrowOtherBytesOneKey) {
  using namespace std::string_literals;
  const Text zero(1, '\0');
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Text> keys;
  } cases[] = {
      {"the four arrows",
       "\0H\0P\0K\0M"s,
       {Text(keys::up), Text(keys::down), Text(keys::left), Text(keys::right)}},
      {"a zero last", "x\0"s, {"x", zero}},
      {"two zeros, then H", "\0\0H"s, {zero, Text(keys::up)}},
      {"another scan code", "\0G\0h"s, {zero, "G", zero, "h"}},
      {"a scan code without its zero", "HPKM", {"H", "P", "K", "M"}},
      {"Esc stays Esc", "\x1B[A", {Text(keys::escape), "[", "A"}},
  };
  for (const auto& [name, bytes, expected] : cases) {
    // Blocks of 1 part each zero from its scan code, while 4096 gives the whole input at once; the
    // keys must not depend on it.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(name) + ", read in blocks of " + std::to_string(chunk));
      EXPECT_EQ(redirectedKeys(bytes, chunk), expected);
    }
  }
}

// Restoring may be asked for more than once on the way out, so the second call must neither give
// the device back nor flush again.
TEST(Restore, GivesTheDeviceBackOnceAndFlushesOutput) {
  testing::ScriptedDevice device;
  testing::StringSink out;
  Console console{{device, &out}};
  console.restoreConsole();
  console.restoreConsole();
  EXPECT_EQ(device.giveBacks, 1);
  EXPECT_EQ(out.flushes, 1);
}

}  // namespace
}  // namespace torvik
