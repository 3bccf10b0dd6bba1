#include "editor/rescue.hpp"

#include <algorithm>

#include "levelfile/level_file.hpp"
#include "runtime/error_table.hpp"
#include "runtime/path_names.hpp"

namespace torvik {

namespace {

// Beyond this many taken names a directory counts as refusing the file.
constexpr int kMostNumbers = 999;

// The first name of each place to try, without its number: the level file's own directory
// first, by the level file's own path.
std::vector<std::string> rescueStems(std::string_view levelFile,
                                     const RescueDirectories& directories) {
  const std::string fileName = std::string(baseNameOf(levelFile)) + ".save";
  std::vector<std::string> stems{std::string(levelFile) + ".save"};
  const std::string temporary = directories.temporary.empty() ? "/tmp" : directories.temporary;
  for (const std::string& directory : {directories.home, temporary}) {
    if (directory.empty()) continue;
    std::string stem = directory;
    if (!stem.ends_with('/')) stem += '/';
    stem += fileName;
    if (std::find(stems.begin(), stems.end(), stem) == stems.end()) stems.push_back(stem);
  }
  return stems;
}

// The path written in the place of `stem`; throws FatalError when the place refuses it.
std::string saveUnderFreeName(FileSystem& files, const std::string& stem,
                              const LevelValues& level) {
  for (int number = 0; number <= kMostNumbers; ++number) {
    std::string name = number == 0 ? stem : stem + "." + std::to_string(number);
    try {
      if (files.exists(name)) continue;
    } catch (FatalError& failure) {
      failure.during(Activity::saving, name);
      throw;
    }
    saveLevel(files, level, name);
    return name;
  }
  throw FatalError(error::tooManyFiles, place::saveLookup)
      .during(Activity::saving, stem)
      .because("every name up to ." + std::to_string(kMostNumbers) + " is taken");
}

}  // namespace

RescueOutcome rescueLevel(FileSystem& files, std::string_view levelFile, const LevelValues& level,
                          const RescueDirectories& directories) {
  RescueOutcome outcome;
  for (const std::string& stem : rescueStems(levelFile, directories)) {
    try {
      outcome.path = saveUnderFreeName(files, stem, level);
      return outcome;
    } catch (const FatalError& refusal) {
      outcome.refusals.push_back(refusal);
    }
  }
  return outcome;
}

}  // namespace torvik
