#pragma once

#include <cstddef>
#include <string_view>

namespace torvik {

// The last name of `path`: what follows its last slash, or all of it.
constexpr std::string_view baseNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace torvik
