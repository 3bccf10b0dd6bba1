#pragma once

#include <array>
#include <string_view>

#include "levelfile/level_tables.hpp"

namespace torvik {

// How an object shows on the screen: its PC colour and its code page 437 glyph.
struct ObjectLook {
  int colour;
  std::string_view glyph;
};

// The look of each kind of object, by the kind's order in the file.
inline constexpr std::array<ObjectLook, kObjectKindCount> kObjectLooks{{
    {6, "\xB1"},   // walls: brown shade
    {10, "."},     // dots: light green
    {12, "\x02"},  // faces: light red smiling face
}};

constexpr const ObjectLook& lookOf(const ObjectKind& kind) {
  return kObjectLooks[kind.order];
}

}  // namespace torvik
