#include "display/playfield_drawing.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "display/object_looks.hpp"
#include "runtime/number_text.hpp"

namespace torvik {

namespace {

namespace colour {
constexpr int frame = 6;
constexpr int status = 7;
constexpr int cursor = 14;
}  // namespace colour

constexpr std::string_view kShade = "\xB1";

// Built once: the frame is drawn every pass, and a pass must not allocate.
constexpr std::array<char, kScreenColumns> kFrameEdgeCells = [] {
  std::array<char, kScreenColumns> cells{};
  cells.fill('\xB1');
  return cells;
}();
constexpr std::string_view kFrameEdge{kFrameEdgeCells.data(), kFrameEdgeCells.size()};

// Slots are looked at in groups of this many, and a group where no kind shows an object is
// passed over at once: most slots of a level show nothing.
constexpr std::size_t kSlotGroup = sizeof(std::uint64_t);
constexpr std::size_t kGroupedSlots = (kMostSlots + kSlotGroup - 1) / kSlotGroup * kSlotGroup;
using ShownSlots = std::array<std::uint8_t, kGroupedSlots>;

// 1 for each slot of `table` that shows its object, 0 for the others and past the table's end.
// isVisible for every slot, without the early outs of &&, so that the compiler can test
// several slots at a time.
template <typename Table>
void markShownSlots(const Table& table, ShownSlots& shown) {
  constexpr auto kLeft = static_cast<float>(layout::kFrameLeftColumn);
  constexpr auto kRight = static_cast<float>(layout::kFrameRightColumn);
  constexpr auto kTop = static_cast<float>(layout::kFrameTopRow);
  constexpr auto kBottom = static_cast<float>(layout::kFrameBottomRow);
  for (std::size_t slot = 0; slot < Table::kSlots; ++slot) {
    const float column = table.columns[slot];
    const float row = table.rows[slot];
    shown[slot] = static_cast<std::uint8_t>((column > kLeft) & (column < kRight) & (row > kTop) &
                                            (row < kBottom));
  }
}

bool groupShowsNothing(const std::array<ShownSlots, kObjectKindCount>& shown, std::size_t first) {
  std::uint64_t any = 0;
  for (const ShownSlots& kind : shown) {
    std::uint64_t group = 0;
    std::memcpy(&group, kind.data() + first, sizeof group);
    any |= group;
  }
  return any == 0;
}

// The write is in this body: as a helper of its own, called for three kinds, it was no longer
// folded in, and its call for every object cost more than the rest of the pass.
template <typename Table>
void drawObject(Console& console, const Table& table, std::size_t slot, const ObjectLook& look) {
  console.setColor(look.colour);
  console.locate(cellOf(table.rows[slot]), cellOf(table.columns[slot]));
  console.printText(look.glyph, LineEnd::newLine);
}

void drawFrame(Console& console) {
  console.setColor(colour::frame);
  console.locate(layout::kFrameTopRow, layout::kFrameLeftColumn);
  console.printText(kFrameEdge, LineEnd::newLine);
  console.locate(layout::kFrameBottomRow, layout::kFrameLeftColumn);
  console.printText(kFrameEdge, LineEnd::newLine);
  for (int row = layout::kInnerTopRow; row <= layout::kInnerBottomRow; ++row) {
    console.locate(row, layout::kFrameLeftColumn);
    console.printText(kShade, LineEnd::newLine);
    console.locate(row, layout::kFrameRightColumn);
    console.printText(kShade, LineEnd::newLine);
  }
}

void drawLabelledNumber(Console& console, int column, std::string_view label, float value) {
  console.locate(1, column);
  console.printText(label, LineEnd::stay);
  printNumber(console, value);
}

}  // namespace

void printNumber(Console& console, float value) {
  Text item = formatNumber(value);
  item.push_back(' ');
  console.printText(item, LineEnd::newLine);
}

void drawHud(Console& console, float score, float level, float lives) {
  console.setColor(colour::status);
  drawLabelledNumber(console, 1, "Score:", score);
  drawLabelledNumber(console, 15, "Level:", level);
  drawLabelledNumber(console, 30, "Lives:", lives);
}

// Slots are visited together by index, so among objects on one cell the highest slot wins,
// and for equal slots the later kind in the file covers the earlier: a face covers a dot and
// a dot covers a wall. Every slot of every table is drawn, so that whatever a save writes can
// also be seen.
void drawPlayfield(Console& console, const LevelTables& tables) {
  std::array<ShownSlots, kObjectKindCount> shown{};
  forEachKind(
      [&](const ObjectKind& kind, const auto& table) { markShownSlots(table, shown[kind.order]); },
      tables);
  for (std::size_t first = 0; first < kGroupedSlots; first += kSlotGroup) {
    if (groupShowsNothing(shown, first)) continue;
    for (std::size_t slot = first; slot < first + kSlotGroup; ++slot) {
      forEachKind(
          [&](const ObjectKind& kind, const auto& table) {
            if (shown[kind.order][slot] != 0) drawObject(console, table, slot, lookOf(kind));
          },
          tables);
    }
  }
  // The frame sets its own colour, so the one left in effect is the frame's either way.
  drawFrame(console);
}

void drawCursor(Console& console, int row, int column) {
  console.setColor(colour::cursor);
  console.locate(row, column);
  console.printText("*", LineEnd::newLine);
}

void drawEditorPicture(Console& console, float score, float level, float lives,
                       const LevelTables& tables, int cursorRow, int cursorColumn) {
  drawHud(console, score, level, lives);
  drawPlayfield(console, tables);
  drawCursor(console, cursorRow, cursorColumn);
}

void eraseCursor(Console& console, int row, int column) {
  console.locate(row, column);
  console.printText(" ", LineEnd::newLine);
}

void drawStartMarker(Console& console) {
  console.locate(layout::kStartRow, layout::kStartColumn);
  console.printText("S", LineEnd::newLine);
}

}  // namespace torvik
