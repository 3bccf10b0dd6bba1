#pragma once

#include "display/screen_layout.hpp"

namespace torvik {

// The edit position: always a whole cell inside the frame, starting on the start marker.
struct Cursor {
  static constexpr float kTopRow = layout::kInnerTopRow;
  static constexpr float kBottomRow = layout::kInnerBottomRow;
  static constexpr float kLeftColumn = layout::kInnerLeftColumn;
  static constexpr float kRightColumn = layout::kInnerRightColumn;

  float row = layout::kStartRow;
  float column = layout::kStartColumn;

  int cellRow() const { return static_cast<int>(row); }
  int cellColumn() const { return static_cast<int>(column); }
};

}  // namespace torvik
