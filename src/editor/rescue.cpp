#include "editor/rescue.hpp"

#include <cstdio>

#include "levelfile/level_file.hpp"
#include "runtime/error_table.hpp"
#include "runtime/path_names.hpp"

namespace torvik {

namespace {

// Beyond this many taken names a directory counts as refusing the file.
constexpr int kMostNumbers = 999;

// The longest name that Linux file systems take. A level file's name may be that long
// already, so a rescue's name is cut to fit rather than refused.
constexpr std::size_t kLongestName = 255;

// The start of `name` in at most `room` bytes, cut where a UTF-8 character begins.
std::string_view cutToFit(std::string_view name, std::size_t room) {
  if (name.size() <= room) return name;
  constexpr unsigned kFollowingByteMask = 0xC0;
  constexpr unsigned kFollowingByte = 0x80;
  std::size_t end = room;
  while (end > 0 &&
         (static_cast<unsigned char>(name[end]) & kFollowingByteMask) == kFollowingByte) {
    --end;
  }
  return name.substr(0, end);
}

// As the base directory convention has it, a path that is not absolute counts as unset.
bool isAbsolute(std::string_view path) {
  return path.starts_with('/');
}

// "20261221-043000", the time in UTC.
std::string timeStamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(now);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss clock{seconds - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02ld%02ld%02ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(clock.hours().count()),
                static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()));
  return text;
}

// A directory for the rescue, and whether it is the level file's own.
struct RescuePlace {
  std::string directory;
  bool besideLevel = false;
};

std::string nameFor(std::string_view levelFile, const RescuePlace& place, std::string_view stamp,
                    int number) {
  std::string added;
  if (!place.besideLevel) added.append(".").append(stamp);
  if (place.besideLevel) added.append(".save");
  if (number != 0) added.append(".").append(std::to_string(number));
  if (!place.besideLevel) added.append(".save");
  return std::string(cutToFit(baseNameOf(levelFile), kLongestName - added.size())) + added;
}

// Beside the level file, the path as the level file was given: "level.map.save".
std::string shownPath(std::string_view levelFile, const RescuePlace& place,
                      const std::string& name) {
  if (!place.besideLevel) return joined(place.directory, name);
  std::string shown(levelFile.substr(0, levelFile.size() - baseNameOf(levelFile).size()));
  shown += name;
  return shown;
}

// $TMPDIR, then /tmp, which stands in for a $TMPDIR that is unset or refuses.
std::vector<std::string> temporaryDirectories(const RescueDirectories& directories) {
  const std::string temporary(directories.temporary);
  if (!isAbsolute(temporary) || temporary == "/tmp" || temporary == "/tmp/") return {"/tmp"};
  return {temporary, "/tmp"};
}

// Writes the level into `place` under the first free name; its path as shown. Throws
// FatalError when the place refuses it.
std::string keepIn(RescuePlaces& files, std::string_view levelFile, const RescuePlace& place,
                   const std::string& content, std::string_view stamp) {
  const std::string firstShown = shownPath(levelFile, place, nameFor(levelFile, place, stamp, 0));
  try {
    const NewFileRules rules{place.besideLevel ? levelFile : std::string_view{}};
    const auto file = files.writeUnnamed(place.directory, content, rules);
    for (int number = 0; number <= kMostNumbers; ++number) {
      const std::string name = nameFor(levelFile, place, stamp, number);
      if (file->giveName(name)) return shownPath(levelFile, place, name);
    }
    throw FatalError(error::tooManyFiles, place::saveLookup)
        .because("every name up to number " + std::to_string(kMostNumbers) + " is taken");
  } catch (FatalError& failure) {
    failure.during(Activity::keepingUnsaved, firstShown);
    throw;
  }
}

// Calls `taken` with each name of `place` that is taken, from the first up to the first free
// one, until it returns true; the path it returned true for.
template <typename Taken>
std::optional<std::string> firstTaken(RescuePlaces& files, std::string_view levelFile,
                                      const RescuePlace& place, std::string_view stamp,
                                      Taken taken) {
  for (int number = 0; number <= kMostNumbers; ++number) {
    const std::string path = shownPath(levelFile, place, nameFor(levelFile, place, stamp, number));
    if (!files.exists(path)) return std::nullopt;
    if (taken(path)) return path;
  }
  return std::nullopt;
}

}  // namespace

bool fileHolds(LevelFiles& files, std::string_view name, const LevelValues& level) {
  LevelValues values{};
  try {
    loadLevel(files, values, name);
  } catch (const FatalError&) {
    return false;  // a file that does not load holds no level
  }
  return values == level;
}

std::optional<std::string> rescueHolding(FileSystem& files, std::string_view levelFile,
                                         const LevelValues& level,
                                         const RescueDirectories& directories,
                                         std::chrono::system_clock::time_point now) {
  const std::string stamp = timeStamp(now);
  const auto holds = [&](const std::string& path) { return fileHolds(files, path, level); };
  try {
    if (auto path = firstTaken(files, levelFile, {directoryOf(levelFile), true}, stamp, holds)) {
      return path;
    }
    const std::string state = stateDirectoryOf(directories);
    if (state.empty()) return std::nullopt;
    return firstTaken(files, levelFile, {state}, stamp, holds);
  } catch (const FatalError&) {
    return std::nullopt;  // a directory that cannot be searched holds no rescue to be found
  }
}

std::optional<std::string> rescueBeside(RescuePlaces& files, std::string_view levelFile) {
  std::optional<std::string> last;
  const auto note = [&last](const std::string& path) {
    last = path;
    return false;
  };
  firstTaken(files, levelFile, {directoryOf(levelFile), true}, "", note);
  return last;
}

bool isBesideLevel(std::string_view levelFile, std::string_view path) {
  const std::string first = std::string(levelFile) + ".save";
  if (path == first) return true;
  if (!path.starts_with(first + ".")) return false;
  const std::string_view number = path.substr(first.size() + 1);
  return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string stateDirectoryOf(const RescueDirectories& directories) {
  if (isAbsolute(directories.stateHome)) return joined(directories.stateHome, "torvik");
  if (isAbsolute(directories.home)) return joined(directories.home, ".local/state/torvik");
  return {};
}

RescueOutcome rescueLevel(RescuePlaces& files, std::string_view levelFile, const LevelValues& level,
                          const RescueDirectories& directories,
                          std::chrono::system_clock::time_point now) {
  const std::string content = levelText(level);
  const std::string stamp = timeStamp(now);
  RescueOutcome outcome;
  auto tryPlace = [&](const RescuePlace& place) {
    try {
      outcome.path = keepIn(files, levelFile, place, content, stamp);
    } catch (const FatalError& refusal) {
      outcome.refusals.push_back(refusal);
    }
    return outcome.path.has_value();
  };

  if (tryPlace({directoryOf(levelFile), true})) return outcome;
  if (const std::string state = stateDirectoryOf(directories); !state.empty()) {
    if (tryPlace({state})) return outcome;
  }
  for (const std::string& temporary : temporaryDirectories(directories)) {
    std::string privateDirectory;
    try {
      privateDirectory = files.makePrivateDirectory(temporary);
    } catch (FatalError& refusal) {
      outcome.refusals.push_back(refusal.during(Activity::keepingUnsaved, temporary));
      continue;
    }
    if (tryPlace({privateDirectory})) return outcome;
    files.removeEmptyDirectory(privateDirectory);
  }
  return outcome;
}

}  // namespace torvik
