#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mapper/level_json.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

// Any bytes are a level or an error with its place. A level holds finite values only, and its
// own JSON form reads back to the same bits and writes out to the same text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const std::optional<torvik::LevelValues> level = torvik::mapper::levelFromJson(text, problem);
  if (!level) {
    const std::string_view error = problem;
    if (!error.starts_with("at /") && !error.starts_with("parse error at line ")) {
      fault("an error without its place");
    }
    return 0;
  }
  for (const float value : *level) {
    if (!std::isfinite(value)) fault("a value that is not finite");
  }
  const std::string json = torvik::mapper::levelJson(torvik::tablesFromFileOrder(*level));
  const std::optional<torvik::LevelValues> again = torvik::mapper::levelFromJson(json, problem);
  if (!again) fault("the JSON form of a level does not read back");
  for (std::size_t i = 0; i < level->size(); ++i) {
    if (std::bit_cast<std::uint32_t>((*again)[i]) != std::bit_cast<std::uint32_t>((*level)[i])) {
      fault("a value changed on the way through the JSON form");
    }
  }
  if (torvik::mapper::levelJson(torvik::tablesFromFileOrder(*again)) != json)
    fault("the JSON form is not stable");
  return 0;
}
