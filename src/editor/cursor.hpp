#pragma once

namespace torvik {

// The edit position: whole cells inside the frame, rows 3..22 and columns 2..39.
struct Cursor {
  static constexpr float kTopRow = 3.0F;
  static constexpr float kBottomRow = 22.0F;
  static constexpr float kLeftColumn = 2.0F;
  static constexpr float kRightColumn = 39.0F;

  float row = 12.0F;
  float column = 20.0F;

  int cellRow() const { return static_cast<int>(row); }
  int cellColumn() const { return static_cast<int>(column); }
};

}  // namespace torvik
