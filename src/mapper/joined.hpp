#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace torvik::mapper {

// The parts one after another. Also keeps g++ 12 from a false -Wrestrict alarm that it
// raises for a literal added to a string.
inline std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

}  // namespace torvik::mapper
