/*
 * Names the keys as constant views of their texts.
 */
#pragma once

#include <string_view>

namespace torvik::keys {

using namespace std::string_view_literals;

inline constexpr std::string_view escape = "\x1B"sv;
// The sv suffix counts both characters; built from a plain literal, the view would end at the NUL
// and be empty.
inline constexpr std::string_view right = "\0M"sv;
inline constexpr std::string_view down = "\0P"sv;
inline constexpr std::string_view left = "\0K"sv;
inline constexpr std::string_view up = "\0H"sv;
inline constexpr std::string_view placeWall = " "sv;
inline constexpr std::string_view erase = "d"sv;
inline constexpr std::string_view placeDot = "s"sv;
inline constexpr std::string_view placeFace = "e"sv;

}  // namespace torvik::keys
