#pragma once

#include <string_view>

// The key texts that pollKey returns for the editor's keys: one character, or the character
// of code 0 followed by the key's scan code. The keys that place objects are their kinds'.
namespace torvik::keys {

using namespace std::string_view_literals;

inline constexpr std::string_view escape = "\x1B"sv;
inline constexpr std::string_view right = "\0M"sv;
inline constexpr std::string_view down = "\0P"sv;
inline constexpr std::string_view left = "\0K"sv;
inline constexpr std::string_view up = "\0H"sv;
inline constexpr std::string_view erase = "d"sv;
// Ctrl+Z and Ctrl+Y: commands only when the keys come from a terminal.
inline constexpr std::string_view undo = "\x1A"sv;
inline constexpr std::string_view redo = "\x19"sv;

}  // namespace torvik::keys
