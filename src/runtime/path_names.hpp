#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvik {

// The last name of `path`: what follows its last slash, or all of it.
constexpr std::string_view baseNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The directory that holds `path`: what comes before its last slash, "." for a bare name.
inline std::string directoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

// `name` inside `directory`, with one slash between them.
inline std::string joined(std::string_view directory, std::string_view name) {
  return std::string(directory) + (directory.ends_with('/') ? "" : "/") + std::string(name);
}

}  // namespace torvik
