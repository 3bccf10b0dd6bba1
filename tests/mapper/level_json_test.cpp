/*
 * Checks the JSON form of a level in both directions: what levelJson writes, what levelFromJson
 * reads back, and the wording of each refusal. Level values pass from file order into tables, out
 * as JSON text and back into file order, and are compared as bits and as saved bytes. Levels come
 * from the project's own files or from fresh tables with a few slots filled in by put. A last
 * group holds the schema document against the same list of object kinds, visited through
 * forEachKind, that the writer's layout is checked against.
 */
#include "mapper/level_json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "levelfile/level_file.hpp"
#include "platform/files/posix_file_system.hpp"
#include "project_levels.hpp"
#include "runtime/fatal_error.hpp"
#include "support/fakes.hpp"

namespace torvik::mapper {
namespace {

using testing::fileBytes;
using testing::freshTables;
using testing::projectLevelFiles;
using testing::put;
using torvik::testing::savedText;

// Bit patterns are compared because float equality is too weak here: 0.0 equals -0.0 although
// their bits differ, and a NaN does not even equal itself.
std::vector<std::uint32_t> bitsOf(const LevelValues& values) {
  std::vector<std::uint32_t> bits;
  for (const float value : values) bits.push_back(std::bit_cast<std::uint32_t>(value));
  return bits;
}

TEST(LevelJson, RoundTripKeepsEveryBitAndByteOfProjectLevels) {
  testing::StringSink notes;
  platform::PosixFileSystem files(notes);
  int loaded = 0;
  for (const auto& file : projectLevelFiles()) {
    LevelValues values{};
    try {
      loadLevel(files, values, file.string());
    } catch (const FatalError&) {
      continue;  // the editor refuses it too
    }
    // Counts the files that really went through the round trip, so that the loop cannot pass by
    // skipping them one after another; the check after the loop wants at least six.
    ++loaded;
    std::string problem;
    const std::optional<LevelValues> back =
        levelFromJson(levelJson(tablesFromFileOrder(values)), problem);
    ASSERT_TRUE(back) << file << ": " << problem;
    EXPECT_EQ(bitsOf(*back), bitsOf(values)) << file;
    const std::string saved = savedText(*back);
    EXPECT_EQ(saved, savedText(values)) << file;
    // Files that the editor did not write may spell the same numbers in another way, so their own
    // bytes are compared only when the editor saved them. The others must still save alike before
    // and after the trip.
    if (testing::isEditorSave(file)) {
      EXPECT_EQ(saved, fileBytes(file)) << file;
    }
  }
  EXPECT_GE(loaded, 6) << testing::kWriteProjectLevelsAgain;
}

TEST(LevelJson, NumbersReadBackExactlyStraightOrViaDouble) {
  // The list covers fractions without an exact binary form, 2 to the power of 24, both ends of the
  // normal range, the smallest subnormal and the direct neighbour of 1. Each must keep its exact
  // bits.
  const float values[] = {0.1F,
                          5.5F,
                          -1.5F,
                          16777216.0F,
                          1e30F,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::denorm_min(),
                          7.038531e-26F,  // its shortest text, read as a double, rounds away
                          std::nextafter(1.0F, 2.0F)};
  for (const float value : values) {
    LevelTables tables = freshTables();
    put(tables.walls, 0, value, 3.0F);
    const std::string json = levelJson(tables);
    // The key with its quotes, colon and space is 10 characters long, so start is the first
    // character of the number. Slot 0 of the walls comes first in the document, which makes the
    // first match the right one; the number ends at the comma before the row.
    const std::size_t start = json.find("\"column\": ") + 10;
    const std::string text = json.substr(start, json.find(',', start) - start);

    float straight = 0.0F;
    std::from_chars(text.data(), text.data() + text.size(), straight);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(straight), std::bit_cast<std::uint32_t>(value)) << text;
    // A reader that knows only doubles rounds twice, first to double and then to float. The text
    // must carry enough digits for that path to reach the same float as the direct one.
    const auto viaDouble = static_cast<float>(std::strtod(text.c_str(), nullptr));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(viaDouble), std::bit_cast<std::uint32_t>(value)) << text;
    std::string problem;
    const std::optional<LevelValues> back = levelFromJson(json, problem);
    ASSERT_TRUE(back) << problem;
    EXPECT_EQ(std::bit_cast<std::uint32_t>((*back)[0]), std::bit_cast<std::uint32_t>(value));
  }
}

TEST(LevelJson, HasOneSlotPerLineAndNullOnlyForAnErasedSlot) {
  LevelTables tables = freshTables();
  put(tables.walls, 1, 20.0F, 12.0F);
  // A column of -1 alone does not make a slot erased: with row 0 it is still written as an object.
  put(tables.walls, 2, -1.0F, 0.0F);
  const std::string json = levelJson(tables);
  // The expected text is exactly 96 characters: 15 up to the end of the walls line, 10 for each of
  // the two null lines, 31 for slot 1 and 30 for slot 2.
  EXPECT_EQ(json.substr(0, 96),
            "{\n  \"walls\": [\n    null,\n    {\"column\": 20, \"row\": 12},\n"
            "    {\"column\": -1, \"row\": 0},\n    null,\n");
  EXPECT_NE(json.find("    null\n  ],\n  \"dots\": [\n"), std::string::npos);
  EXPECT_NE(json.find("  \"faces\": ["), std::string::npos);
  EXPECT_NE(json.find("    null,\n    {\"column\": 0, \"row\": 0}\n  ]"), std::string::npos)
      << "face 25 keeps 0, 0";
  EXPECT_TRUE(json.ends_with("\n  ]\n}\n"));
  // A line for each slot, and two for each table and for the object around them.
  std::size_t lines = 2;
  // For example, the dots with their 201 slots add 203 lines: one per slot, the line that opens
  // the array and the line that closes it.
  forEachKind([&lines](const ObjectKind& kind) { lines += kind.slots + 2; });
  EXPECT_EQ(static_cast<std::size_t>(std::count(json.begin(), json.end(), '\n')), lines);
}

// "walls, dots and faces", as the refusal of an unknown table names them.
std::string tableNames() {
  std::vector<std::string_view> names;
  forEachKind([&names](const ObjectKind& kind) { names.push_back(kind.name); });
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The test for the first name comes before the test for the last, so a single name, which is
    // both, gets no separator.
    text += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string repeated(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

TEST(LevelJson, RefusesBadJsonAWrongShapeOrAWrongCountAndSaysWhere) {
  using Json = nlohmann::json;
  const Json fresh = Json::parse(levelJson(freshTables()));
  // Changes a parsed copy and dumps it on one line, so cases built this way are located by path
  // and not by line. A plain function pointer suffices because the changes capture nothing.
  const auto changed = [&fresh](void (*change)(Json&)) {
    Json document = fresh;
    change(document);
    return document.dump();
  };
  const std::string text = levelJson(freshTables());
  // Edits the text itself, at the first match, for what a parsed document cannot hold: a key that
  // comes twice or a number too large for a double. The layout stays, so line and column can be
  // checked.
  const auto edited = [&text](std::string_view from, std::string_view to) {
    std::string copy = text;
    return copy.replace(copy.find(from), from.size(), to);
  };
  struct Case {
    std::string json;
    std::string error;
  };
  const Case cases[] = {
      {"{\n  \"walls\": [null,,null]}",
       "parse error at line 2, column 18: syntax error while parsing value - unexpected ','; "
       "expected '[', '{', or a literal"},
      {"",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end "
       "of input; expected '[', '{', or a literal"},
      {edited("null", R"({"column": 1e400, "row": 1})"),
       "parse error at line 3, column 20: number overflow parsing '1e400'"},
      {"[]", "at /: the level is not a JSON object"},
      {edited("\"faces\"", "\"walls\""), "at /walls: comes a second time"},
      {changed([](Json& d) { d["wall"] = Json::array(); }),
       "at /wall: is not a table; the tables are " + tableNames()},
      {changed([](Json& d) { d.erase("faces"); }), "at /: the table \"faces\" is missing"},
      // A long name or token is shown cut short, never inside a UTF-8 character.
      {"{\"" + std::string(100, 'k') + "\": []}",
       "at /" + std::string(40, 'k') + "... (100 bytes): is not a table; the tables are " +
           tableNames()},
      {"{\"" + repeated("\u20ac", 20) + "\": []}",
       "at /" + repeated("\u20ac", 13) + "... (60 bytes): is not a table; the tables are " +
           tableNames()},
      {"{\"" + std::string(100, 'k') + "\x01",
       "parse error at line 1, column 103: syntax error while parsing object key - invalid "
       "string: control character U+0001 (SOH) must be escaped to \\u0001; last read: '\"" +
           std::string(39, 'k') + "... (109 bytes)'; expected string literal"},
      {changed([](Json& d) { d["dots"].erase(200); }),
       "at /dots: holds 200 slots; the table has 201"},
      {changed([](Json& d) { d["walls"] = Json::object(); }),
       "at /walls: is not an array of slots"},
      {changed([](Json& d) {
         d["walls"][3] = Json::array({1, 2});
       }),
       "at /walls/3: is not null or {\"column\": number, \"row\": number}"},
      {changed([](Json& d) {
         d["walls"][3] = {{"column", 1}, {"row", 2}, {"kind", 3}};
       }),
       "at /walls/3: is not null or {\"column\": number, \"row\": number}"},
      {changed([](Json& d) {
         d["dots"][7] = {{"column", "1"}, {"row", 2}};
       }),
       "at /dots/7/column: is not a number"},
      {changed([](Json& d) {
         // 1e39 parses well as a double but exceeds the largest float, about 3.4e38, so the
         // refusal comes from the conversion and not from the parser.
         d["faces"][25] = {{"column", 1}, {"row", 1e39}};
       }),
       "at /faces/25/row: is beyond the range of single precision"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(levelFromJson(c.json, problem)) << c.json;
    EXPECT_EQ(problem, c.error);
  }
  // Past the end of a whole level: the line after its last.
  std::string problem;
  // The text ends with a newline, so the added x stands in column 1 of the line numbered one above
  // the count of newlines.
  EXPECT_FALSE(levelFromJson(text + "x", problem));
  const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
  EXPECT_TRUE(problem.starts_with("parse error at line " + std::to_string(lines) +
                                  ", column 1: syntax error while parsing value - invalid "
                                  "literal; last read: '"))
      << problem;
  EXPECT_TRUE(problem.ends_with("'; expected end of input")) << problem;
}

// The schema in docs/ names each kind of object, with its count of slots, and no other table.
TEST(LevelSchema, HoldsEveryKindWithItsSlotsAndNoOtherTable) {
  const nlohmann::json schema =
      nlohmann::json::parse(fileBytes(TORVIK_SOURCE_DIR "/docs/level.schema.json"));
  std::vector<std::string> names;
  forEachKind([&](const ObjectKind& kind) {
    const std::string name(kind.name);
    names.push_back(name);
    const nlohmann::json& table = schema["properties"][name];
    EXPECT_EQ(table["minItems"], kind.slots) << name;
    EXPECT_EQ(table["maxItems"], kind.slots) << name;
  });
  // Compares order as well as content: the schema must list its required tables in the order in
  // which forEachKind visits the kinds.
  EXPECT_EQ(schema["required"].get<std::vector<std::string>>(), names);
  EXPECT_EQ(schema["properties"].size(), names.size());
  EXPECT_EQ(schema["additionalProperties"], false);
}

}  // namespace
}  // namespace torvik::mapper
