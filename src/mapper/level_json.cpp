#include "mapper/level_json.hpp"

#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "mapper/float_text.hpp"
#include "mapper/table_names.hpp"

namespace torvik::mapper {

namespace {

// Numbers with a fraction or an exponent are parsed straight to float, with no stop at double.
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, float>;

constexpr std::string_view kSlotShape = R"(null or {"column": number, "row": number})";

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

// The first problem found with the shape of the document, as "at POINTER: what".
class ShapeReader {
 public:
  explicit ShapeReader(const Json& document) : document_(document) {}

  std::optional<LevelTables> read() {
    if (!document_.is_object()) return fail("", "the level is not a JSON object");
    for (const auto& [key, value] : document_.items()) {
      if (key != "walls" && key != "dots" && key != "faces") {
        return fail("/" + key, "is not a table; the tables are walls, dots and faces");
      }
    }
    LevelTables tables{};
    bool good = true;
    forEachTable(tables, [&](std::string_view name, auto& table) {
      if (good) good = readTable(name, table);
    });
    if (!good) return std::nullopt;
    return tables;
  }

  const std::string& error() const { return error_; }

 private:
  std::nullopt_t fail(const std::string& pointer, std::string_view what) {
    error_ = "at " + (pointer.empty() ? std::string("/") : pointer) + ": " + std::string(what);
    return std::nullopt;
  }

  template <typename Table>
  bool readTable(std::string_view name, Table& table) {
    std::string pointer = "/";
    pointer += name;
    const auto found = document_.find(std::string(name));
    if (found == document_.end()) {
      fail("", "the table \"" + std::string(name) + "\" is missing");
      return false;
    }
    if (!found->is_array()) {
      fail(pointer, "is not an array of slots");
      return false;
    }
    if (found->size() != Table::kSlots) {
      fail(pointer, "holds " + std::to_string(found->size()) + " slots; the table has " +
                        std::to_string(Table::kSlots));
      return false;
    }
    for (std::size_t slot = 0; slot < Table::kSlots; ++slot) {
      if (!readSlot(pointer + "/" + std::to_string(slot), (*found)[slot], table.columns[slot],
                    table.rows[slot])) {
        return false;
      }
    }
    return true;
  }

  bool readSlot(const std::string& pointer, const Json& slot, float& column, float& row) {
    if (slot.is_null()) {
      column = kErasedMarker;
      row = kErasedMarker;
      return true;
    }
    if (!slot.is_object() || slot.size() != 2 || !slot.contains("column") ||
        !slot.contains("row")) {
      fail(pointer, "is not " + std::string(kSlotShape));
      return false;
    }
    return readNumber(pointer + "/column", slot["column"], column) &&
           readNumber(pointer + "/row", slot["row"], row);
  }

  bool readNumber(const std::string& pointer, const Json& number, float& value) {
    if (!number.is_number()) {
      fail(pointer, "is not a number");
      return false;
    }
    value = number.get<float>();
    if (!std::isfinite(value)) {
      fail(pointer, "is beyond the range of single precision");
      return false;
    }
    return true;
  }

  const Json& document_;
  std::string error_;
};

// nlohmann's message without its "[json.exception.parse_error.101] " tag.
std::string parseMessage(const std::exception& failure) {
  const std::string_view message = failure.what();
  const std::size_t tagEnd = message.find("] ");
  return std::string(tagEnd == std::string_view::npos ? message : message.substr(tagEnd + 2));
}

}  // namespace

std::string levelJson(const LevelValues& values) {
  LevelTables tables{};
  fromFileOrder(values, tables);
  std::string out = "{\n";
  bool first = true;
  forEachTable(tables, [&](std::string_view name, const auto& table) {
    if (!first) out += ",\n";
    first = false;
    appendTable(out, name, table);
  });
  out += "\n}\n";
  return out;
}

JsonLevel levelFromJson(std::string_view text) {
  Json document;
  try {
    document = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& failure) {
    return {std::nullopt, parseMessage(failure)};
  }
  ShapeReader reader(document);
  const std::optional<LevelTables> tables = reader.read();
  if (!tables) return {std::nullopt, reader.error()};
  return {toFileOrder(*tables), ""};
}

}  // namespace torvik::mapper
