#pragma once

namespace torvik::layout {

// The frame of shade glyphs around the playfield; the status line is row 1 above it.
inline constexpr int kFrameTopRow = 2;
inline constexpr int kFrameBottomRow = 23;
inline constexpr int kFrameLeftColumn = 1;
inline constexpr int kFrameRightColumn = 40;

// The cells inside the frame, where the cursor moves and objects are shown.
inline constexpr int kInnerTopRow = kFrameTopRow + 1;
inline constexpr int kInnerBottomRow = kFrameBottomRow - 1;
inline constexpr int kInnerLeftColumn = kFrameLeftColumn + 1;
inline constexpr int kInnerRightColumn = kFrameRightColumn - 1;

inline constexpr int kStartRow = 12;
inline constexpr int kStartColumn = 20;

}  // namespace torvik::layout
