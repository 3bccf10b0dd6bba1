#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace torvik::platform::testing {

// A new directory of its own under the system's temporary one, named after `purpose`, and
// removed with all it holds when the test is done.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& purpose) : path_(made(purpose)) {}
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  static std::filesystem::path made(const std::string& purpose) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("torvik-" + purpose + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    return pattern;
  }

  std::filesystem::path path_;
};

}  // namespace torvik::platform::testing
