/*
 * Feeds byte strings to a ByteReader and checks the numbers that readNumber takes from them, then
 * the failure that ends the reading. Tables of cases drive two parameterised tests, one for inputs
 * that are read to their end and one for inputs whose first field already fails. The last tests
 * call next and putBack directly, over a source that fixes where one read stops and the next
 * begins. Each test builds its own source first and the reader on top of it, since the reader goes
 * back to that source whenever it has used up a block.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/byte_reader.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "support/failure.hpp"
#include "support/fakes.hpp"

namespace torvik {
namespace {

using namespace std::string_literals;

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<float> values;  // every value of the file, in order; the next call must fail
  // Most bytes the source gives in one read. A case sets it to 3 or 1 to make the reader refill in
  // the middle of a field or of a line end.
  std::size_t chunk = 4096;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. It keeps failure messages to the name, where the bytes may run to a megabyte.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadNumbers : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumbers, UntilTheEnd) {
  const ReadCase& c = GetParam();
  testing::StringSource source(c.bytes, c.chunk);
  ByteReader reader(source);
  for (std::size_t i = 0; i < c.values.size(); ++i) {
    EXPECT_EQ(readNumber(reader), c.values[i]) << "value " << i;
  }
  // One call beyond the listed values shows that nothing was left over. A case with no values,
  // such as OnlyBlanks, comes straight here.
  const std::optional<FatalError> end = testing::failureOf([&] { readNumber(reader); });
  ASSERT_TRUE(end) << "no failure";
  EXPECT_EQ(end->number(), error::inputPastEndOfFile);
  EXPECT_EQ(end->place(), place::readNumber);
}

// What follows these blanks starts at offset 509, three bytes before the first block of 512 ends.
// Of "1234" the 4 falls into the second block, and of " 9\r\n" the LF does.
const std::string kBlocks = std::string(509, ' ');

// Blanks before a field are skipped, and those behind it join the comma or line end that follows,
// so "3   ,4" holds two values. A line end or comma with no field before it gives 0, but blanks up
// to the end of the file give no value. The NUL literal needs its s suffix to keep the NUL, and is
// split because \02 would be a single octal escape.
INSTANTIATE_TEST_SUITE_P(
    Delimiters, ReadNumbers,
    ::testing::Values(ReadCase{"LineAsTheEditorWritesIt", " 20 \r\n", {20}},
                      ReadCase{"SeveralLines", " 10 \r\n 5 \r\n-1 \r\n", {10, 5, -1}},
                      ReadCase{
                          "DecimalForms",
                          "-1\r\n+7\r\n.5\r\n5.\r\n1E3\r\n1e3\r\n2D2\r\n1E+02\r\n 1.234568E+07",
                          {-1, 7, 0.5f, 5, 1000, 1000, 200, 100, 12345680}},
                      ReadCase{"CommaOnOneLine", "1,2", {1, 2}},
                      ReadCase{"BlankOnOneLine", "3 4", {3, 4}},
                      ReadCase{"BlanksCommaOneDelimiter", "3   ,4", {3, 4}},
                      ReadCase{"BlankLineEndOneDelimiter", "5 \r\n\r\n6", {5, 0, 6}},
                      ReadCase{"CrAloneEndsTheLine", "1\r2\r\r3", {1, 2, 0, 3}},
                      ReadCase{"TabStaysInTheField", "1\t2", {12}},
                      ReadCase{"NulIsDiscarded",
                               "1\0"s
                               "2\r\n",
                               {12}},
                      ReadCase{"EmptyLineReadsAsZero", "\r\n", {0}},
                      ReadCase{"FileOfEmptyLines", "\r\n\r\n\r\n", {0, 0, 0}},
                      ReadCase{"CommaAfterBlanksIsEmpty", "  ,5", {0, 5}},
                      ReadCase{"EndOfFileEndsTheField", "  7", {7}}, ReadCase{"EmptyFile", "", {}},
                      ReadCase{"OnlyBlanks", "    ", {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// LF alone, and LF CR, end a line just as CR LF does.
INSTANTIATE_TEST_SUITE_P(LineFeedEnds, ReadNumbers,
                         ::testing::Values(ReadCase{"BlankThenLf", " 20 \n 7 \n", {20, 7}},
                                           ReadCase{"DigitsThenLf", "1\n2\n", {1, 2}},
                                           ReadCase{"LfCrIsOneLineEnd", "1\n\r2\n\r", {1, 2}},
                                           ReadCase{"EmptyLfLine", "\n\n", {0, 0}},
                                           ReadCase{"LfLfCrIsTwoLineEnds", "1\n\n\r2", {1, 0, 2}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// &HFFFF is taken as a signed 16-bit value, hence -1, and & without a letter is octal: &17 is 8 +
// 7 = 15. Leading tabs do not use up the length limit, but tabs behind a digit do, so the 5 after
// 300 of them is lost. NULs add nothing to a field yet do begin one: a megabyte of them before a
// blank reads as 0. Literals are split after \x1A because a hex escape would swallow the digits
// behind it.
INSTANTIATE_TEST_SUITE_P(
    Contents, ReadNumbers,
    ::testing::Values(
        ReadCase{"RadixForms", "&H1F,&O17,&17,&HFFFF,&H", {31, 15, 15, -1, 0}},
        ReadCase{"TypeMarks", "5%\r\n2.5#\r\n7!", {5, 2.5f, 7}},
        ReadCase{"TextThatIsNoNumber", "12abc\r\nabc\r\n", {12, 0}},
        ReadCase{"EndByteHidesTheRest",
                 "1\r\n\x1A"
                 "2\r\n",
                 {1}},
        ReadCase{"EndByteEndsAField",
                 "12\x1A"
                 "3",
                 {12}},
        ReadCase{"OnlyTheEndByte", "\x1A", {}},
        ReadCase{"LeadingTabsNotCounted", std::string(300, '\t') + "7", {7}},
        ReadCase{"BytesPastTheLimitUnread", std::string("1").append(300, '\t') + "5", {1}},
        // Kept to a bounded length, a field of any size still ends where its delimiter is.
        ReadCase{"MegabyteFieldReadThrough", std::string("5").append(1 << 20, 'x') + " 7", {5, 7}},
        ReadCase{"MegabyteOfNulsReadThrough", std::string(1 << 20, '\0') + " 7", {0, 7}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// To join CR with LF, or a blank with a comma, the reader has to look at the next byte, which here
// comes only with another read. In pieces of three, SmallChunks has its second CR LF split between
// "\r\n\r" and "\n30".
INSTANTIATE_TEST_SUITE_P(
    Blocks, ReadNumbers,
    ::testing::Values(ReadCase{"FieldAcrossTheBlockEnd", kBlocks + "1234\r\n5", {1234, 5}},
                      ReadCase{"CrLfAcrossTheBlockEnd", kBlocks + " 9\r\n8", {9, 8}},
                      ReadCase{"LfCrAcrossTheBlockEnd", kBlocks + " 9\n\r8", {9, 8}},
                      ReadCase{"BlankCommaAcrossTheBlockEnd", kBlocks + "99 ,8", {99, 8}},
                      ReadCase{"SmallChunks", "-1.5E2\r\n\r\n300 , 4 \r\n", {-150, 0, 300, 4}, 3},
                      ReadCase{"OneByteChunks", " 20 \r\n 39 \r\n", {20, 39}, 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct ReadFailure {
  const char* name;
  std::string bytes;
  int number;
  FailurePlace where;
};

class ReadNumberFailure : public ::testing::TestWithParam<ReadFailure> {};

TEST_P(ReadNumberFailure, PassesOnFieldFailure) {
  testing::StringSource source(GetParam().bytes);
  ByteReader reader(source);
  const std::optional<FatalError> failure = testing::failureOf([&] { readNumber(reader); });
  ASSERT_TRUE(failure) << "no failure";
  EXPECT_EQ(failure->number(), GetParam().number);
  EXPECT_EQ(failure->place(), GetParam().where);
}

// The place tells the two kinds of failure apart: parseNumber had a field it could not convert,
// readNumber found no field at all. 1E39 lies above the largest float, about 3.4E38, and the 5 in
// NothingLeft stands behind the end byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumberFailure,
    ::testing::Values(
        ReadFailure{"Overflow", "1E39\r\n", error::overflow, place::parseNumber},
        ReadFailure{"LongDigitString", std::string(100'000, '9'), error::overflow,
                    place::parseNumber},
        ReadFailure{"TypeMismatch", "5.5%\r\n", error::typeMismatch, place::parseNumber},
        ReadFailure{"NothingLeft", "  \x1A 5", error::inputPastEndOfFile, place::readNumber}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Hands out its pieces one per read, whatever the buffer size, and records the sizes asked for.
class PieceSource final : public ByteSource {
 public:
  explicit PieceSource(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  // Copies the whole piece, so no piece may be longer than the buffer. An empty piece returns 0,
  // the same answer as when the pieces have run out.
  std::size_t read(std::span<char> buffer) override {
    requested.push_back(buffer.size());
    if (next_ == pieces_.size()) return 0;
    const std::string& piece = pieces_[next_++];
    std::copy(piece.begin(), piece.end(), buffer.begin());
    return piece.size();
  }
  std::vector<std::size_t> requested;

 private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
};

TEST(ByteReader, ReadsInBlocksOf512AndPutsBackAcrossARefill) {
  PieceSource source({"a", "bc"});
  ByteReader reader(source);
  EXPECT_EQ(reader.next(), 'a');
  EXPECT_EQ(reader.next(), 'b');
  reader.putBack();
  EXPECT_EQ(reader.next(), 'b');
  EXPECT_EQ(reader.next(), 'c');
  EXPECT_EQ(reader.next(), std::nullopt);
  EXPECT_EQ(source.requested, (std::vector<std::size_t>{512, 512, 512}));
}

// The empty second piece counts as the end, so "y" is never asked for even though the source could
// still give it. Putting back at the end must not bring the x back.
TEST(ByteReader, EndStaysForGood) {
  PieceSource source({"x", "", "y\x1Az", "w"});
  ByteReader reader(source);
  EXPECT_EQ(reader.next(), 'x');
  EXPECT_EQ(reader.next(), std::nullopt);
  reader.putBack();
  EXPECT_EQ(reader.next(), std::nullopt);
  EXPECT_EQ(source.requested.size(), 2u);
}

TEST(ByteReader, EndByteHidesEverythingBehindIt) {
  PieceSource source({"y\x1Az", "w"});
  ByteReader reader(source);
  EXPECT_EQ(reader.next(), 'y');
  EXPECT_EQ(reader.next(), std::nullopt);
  EXPECT_EQ(reader.next(), std::nullopt);
  EXPECT_EQ(source.requested.size(), 1u);
}

}  // namespace
}  // namespace torvik
