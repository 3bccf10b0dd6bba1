/*
 * Writes a level as JSON and reads it back. Writing goes table by table with one line per slot,
 * null standing for an erased one. Reading gives the parser a LevelReader, whose callbacks step
 * through a few states and store each slot straight into the tables; a callback that returns false
 * stops the parse, with the reason in error_. Values are returned only if the parse succeeded and
 * the reader reached its done state, so half-filled tables never leave levelFromJson.
 */
#include "mapper/level_json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <span>

#include "mapper/float_text.hpp"
#include "mapper/joined.hpp"

namespace torvik::mapper {

namespace {

constexpr std::string_view kSlotShape = R"(null or {"column": number, "row": number})";
constexpr std::size_t kLongestShownText = 40;

// Text of the document as an error shows it: a long one is cut short, so that the error
// stays one readable line however long the name or token.
std::string shown(std::string_view text) {
  if (text.size() <= kLongestShownText) return std::string(text);
  // Steps back over UTF-8 continuation bytes so that the cut does not split a character: if one
  // fills indexes 39 to 41, `end` drops from 40 to 39 and the first 39 bytes are kept.
  std::size_t end = kLongestShownText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) --end;
  return joined({text.substr(0, end), "... (", std::to_string(text.size()), " bytes)"});
}

// The parser's message with the token it quotes as last read, which may be most of the
// document, cut short.
std::string withShortToken(std::string message) {
  constexpr std::string_view kLastRead = "; last read: '";
  const std::size_t at = message.find(kLastRead);
  if (at == std::string::npos) return message;
  const std::size_t start = at + kLastRead.size();
  // Searches from the back, since the token is text of the document and may itself hold a quote or
  // this phrase. A message without an expected part ends its token at the last quote.
  std::size_t end = message.rfind("'; expected ");
  if (end == std::string::npos || end < start) end = message.rfind('\'');
  // Only the opening quote was found, so there is no closed token to shorten.
  if (end < start) return message;
  const std::string_view whole(message);
  return joined(
      {whole.substr(0, start), shown(whole.substr(start, end - start)), whole.substr(end)});
}

// "is not a table; the tables are walls, dots and faces"
const std::string kNotATable = [] {
  std::string text = "is not a table; the tables are ";
  std::size_t named = 0;
  forEachKind([&](const ObjectKind& kind) {
    if (named > 0) text += named + 1 == kObjectKindCount ? " and " : ", ";
    text += kind.name;
    ++named;
  });
  return text;
}();

// Both numbers must be the marker; a slot where only one is gets written as numbers, which keeps
// the other.
bool isErased(float column, float row) {
  return column == kErasedMarker && row == kErasedMarker;
}

template <typename Table>
void appendTable(std::string& out, std::string_view name, const Table& table) {
  out += "  \"";
  out += name;
  out += "\": [\n";
  for (std::size_t slot = 0; slot < Table::kSlots; ++slot) {
    const float column = table.columns[slot];
    const float row = table.rows[slot];
    out += "    ";
    if (isErased(column, row)) {
      out += "null";
    } else {
      out += "{\"column\": " + exactNumberText(column) + ", \"row\": " + exactNumberText(row) + "}";
    }
    out += slot + 1 < Table::kSlots ? ",\n" : "\n";
  }
  out += "  ]";
}

// The spans point into the caller's LevelTables, so storing through them fills that object
// directly. `seen` serves to refuse a table given twice and to notice one left out.
struct TableSlots {
  std::string_view name;
  std::span<float> columns;
  std::span<float> rows;
  bool seen = false;
};

// Reads the document event by event into the tables and stops at the first thing that is
// not the level's shape, noting where it is as a JSON pointer. A number's own text is read
// straight to single precision, so that it is rounded only once.
class LevelReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Keeps views of the text and the tables, so both must outlive the reader.
  LevelReader(std::string_view text, LevelTables& tables) : text_(text) {
    std::size_t next = 0;
    forEachKind(
        [&](const ObjectKind& kind, auto& table) {
          tables_[next++] = {kind.name, table.columns, table.rows};
        },
        tables);
  }

  const std::string& error() const noexcept { return error_; }
  bool complete() const noexcept { return state_ == State::done; }

  bool null() override {
    if (state_ == State::inTable) {
      // The reverse of appendTable, which writes null for a slot with the marker in both numbers.
      store(kErasedMarker, kErasedMarker);
      ++slot_;
      return true;
    }
    return notExpected();
  }
  bool boolean(bool) override { return notExpected(); }
  bool string(string_t&) override { return notExpected(); }
  bool binary(binary_t&) override { return notExpected(); }
  // Integers arrive exact, so this cast is their only rounding; the parser reports one too large
  // for 64 bits through number_float instead.
  bool number_integer(number_integer_t value) override { return number(static_cast<float>(value)); }
  bool number_unsigned(number_unsigned_t value) override {
    return number(static_cast<float>(value));
  }
  bool number_float(number_float_t value, const string_t& text) override {
    float single = 0.0F;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), single);
    // This result covers numbers too large and too small and leaves `single` unset, so the double
    // tells them apart: 1e40 is refused, while -1e-60 becomes -0.
    if (read.ec == std::errc::result_out_of_range) {
      if (std::fabs(value) >= 1.0) {
        return state_ == State::slotValue ? fail(memberPointer(),
                                                 "is beyond the range of single "
                                                 "precision")
                                          : notExpected();
      }
      single = std::signbit(value) ? -0.0F : 0.0F;
    }
    return number(single);
  }

  bool start_object(std::size_t) override {
    if (state_ == State::start) {
      state_ = State::inLevel;
      return true;
    }
    if (state_ == State::inTable) {
      state_ = State::inSlot;
      // column_ and row_ still hold the previous slot's numbers; clearing the flags makes
      // end_object refuse a slot that does not bring both of its own.
      haveColumn_ = haveRow_ = false;
      return true;
    }
    return notExpected();
  }

  bool key(string_t& name) override {
    if (state_ == State::inLevel) {
      table_ = nullptr;
      for (TableSlots& table : tables_) {
        if (table.name == name) table_ = &table;
      }
      if (table_ == nullptr) return fail(joined({"/", shown(name)}), kNotATable);
      // The parser lets a repeated name through, and without this check a second array would
      // overwrite the first.
      if (table_->seen) return fail(joined({"/", name}), "comes a second time");
      table_->seen = true;
      state_ = State::tableValue;
      return true;
    }
    if (state_ == State::inSlot) {
      // Kept because number() chooses between column_ and row_ by it, and memberPointer() names it
      // in errors.
      member_ = name;
      const bool column = name == "column";
      bool& have = column ? haveColumn_ : haveRow_;
      // Refuses a name other than the two, and either of them given twice.
      if ((!column && name != "row") || have)
        return fail(slotPointer(), joined({"is not ", kSlotShape}));
      have = true;
      state_ = State::slotValue;
      return true;
    }
    return notExpected();
  }

  bool end_object() override {
    if (state_ == State::inSlot) {
      // Catches {} and a slot with only one of its two numbers.
      if (!haveColumn_ || !haveRow_) return fail(slotPointer(), joined({"is not ", kSlotShape}));
      store(column_, row_);
      ++slot_;
      state_ = State::inTable;
      return true;
    }
    // Slots aside, only the level's own object can end here, as no other object was allowed to
    // start. Tables may come in any order, so a missing one shows only now.
    for (const TableSlots& table : tables_) {
      if (!table.seen) return fail("", joined({"the table \"", table.name, "\" is missing"}));
    }
    state_ = State::done;
    return true;
  }

  bool start_array(std::size_t) override {
    // An array is accepted only as the value of a table, so end_array can rely on table_ being
    // set.
    if (state_ != State::tableValue) return notExpected();
    state_ = State::inTable;
    slot_ = 0;
    return true;
  }

  bool end_array() override {
    if (slot_ != table_->columns.size()) {
      return fail(tablePointer(), "holds " + std::to_string(slot_) + " slots; the table has " +
                                      std::to_string(table_->columns.size()));
    }
    state_ = State::inLevel;
    return true;
  }

  // The parser calls this for errors it finds itself. After a callback returns false it simply
  // stops, so a reason noted by fail() is not overwritten.
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& failure) override {
    std::string message = withShortToken(failure.what());
    // Drops the library's bracketed exception name in front of the message.
    message.erase(0, message.find("] ") + 2);
    // A number beyond even double, such as 1e999, is reported as an overflow without a place, so
    // line and column are put in front.
    if (!message.starts_with("parse error")) message = placeOf(position) + ": " + message;
    error_ = std::move(message);
    return false;
  }

 private:
  // What the reader waits for next. A full slot goes from inTable to inSlot, then to slotValue and
  // back to inSlot for each of its two numbers, and returns to inTable when it closes.
  enum class State { start, inLevel, tableValue, inTable, inSlot, slotValue, done };

  bool number(float value) {
    if (state_ != State::slotValue) return notExpected();
    if (!std::isfinite(value))
      return fail(memberPointer(), "is beyond the range of single precision");
    (member_ == "column" ? column_ : row_) = value;
    state_ = State::inSlot;
    return true;
  }

  void store(float column, float row) {
    // Slots beyond the table are not stored, which would write past the spans, but the callers
    // still count them, so end_array can tell how many the array held.
    if (slot_ >= table_->columns.size()) return;
    table_->columns[slot_] = column;
    table_->rows[slot_] = row;
  }

  // A value where the shape has none of its kind.
  bool notExpected() {
    switch (state_) {
      case State::tableValue:
        return fail(tablePointer(), "is not an array of slots");
      case State::inTable:
        return fail(slotPointer(), joined({"is not ", kSlotShape}));
      case State::slotValue:
        return fail(memberPointer(), "is not a number");
      // Reached from the start state, for a document such as [] or 5; between the members of an
      // object the grammar allows no bare value.
      default:
        return fail("", "the level is not a JSON object");
    }
  }

  bool fail(const std::string& pointer, const std::string& what) {
    // An empty pointer stands for the whole document and is shown as "/".
    error_ = joined({"at ", pointer.empty() ? "/" : pointer, ": ", what});
    return false;
  }

  std::string tablePointer() const { return joined({"/", table_->name}); }
  std::string slotPointer() const { return joined({tablePointer(), "/", std::to_string(slot_)}); }
  std::string memberPointer() const { return joined({slotPointer(), "/", member_}); }

  std::string placeOf(std::size_t position) const {
    const std::string_view before = text_.substr(0, std::min(position, text_.size()));
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column =
        lineStart == std::string_view::npos ? before.size() : before.size() - lineStart - 1;
    return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column);
  }

  std::string_view text_;
  std::array<TableSlots, kObjectKindCount> tables_;
  State state_ = State::start;
  TableSlots* table_ = nullptr;
  std::size_t slot_ = 0;
  std::string member_;
  bool haveColumn_ = false;
  bool haveRow_ = false;
  float column_ = 0.0F;
  float row_ = 0.0F;
  std::string error_;
};

}  // namespace

std::string levelJson(const LevelTables& tables) {
  std::string out = "{\n";
  bool first = true;
  forEachKind(
      [&](const ObjectKind& kind, const auto& table) {
        // The comma goes before each table but the first, since JSON allows none after the last.
        if (!first) out += ",\n";
        first = false;
        appendTable(out, kind.name, table);
      },
      tables);
  out += "\n}\n";
  return out;
}

std::optional<LevelValues> levelFromJson(std::string_view text, std::string& problem) {
  LevelTables tables{};
  LevelReader reader(text, tables);
  const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  // An empty `problem` is what marks success below, so each way of refusing a document must leave
  // a text in error_. Success also clears what an earlier call left in it.
  problem = parsed && reader.complete() ? "" : reader.error();
  if (!problem.empty()) return std::nullopt;
  return toFileOrder(tables);
}

}  // namespace torvik::mapper
