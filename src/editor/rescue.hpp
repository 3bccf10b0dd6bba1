#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "levelfile/file_system.hpp"
#include "levelfile/level_tables.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik {

// The places a rescued level may go when the level file's own directory refuses it; an
// empty text is an unset variable.
struct RescueDirectories {
  std::string home;       // $HOME
  std::string temporary;  // $TMPDIR; /tmp when it is empty
  std::string stateHome;  // $XDG_STATE_HOME; $HOME/.local/state when it is empty
};

struct RescueOutcome {
  std::optional<std::string> path;   // the file the level went to; none when all refused
  std::vector<FatalError> refusals;  // one for each place that refused it, in order
};

// The user's own state directory for torvik, where a rescue goes when the level file's
// directory refuses it; empty when neither variable gives one.
std::string stateDirectoryOf(const RescueDirectories& directories);

// Keeps `level` in a new file, complete and synced before it has its name, and never in
// place of anything: a name that is taken, by a symbolic link too, is skipped.
// 1. Beside the level file, as "<levelFile>.save", else ".save.1" up to ".save.999", no
//    more readable than the level file and the umask allow: for the user alone when the
//    level file, or a link at its name, is another user's.
// 2. Else in the user's own state directory, "$XDG_STATE_HOME/torvik/", by default
//    "$HOME/.local/state/torvik/", made for the user alone when it is missing and refused
//    when another user owns it or may write to it.
// 3. Else in a new directory for the user alone under $TMPDIR, else under /tmp.
// In 2 and 3 the file is for the user alone, named after the level file and `now` in UTC:
// "level.map.20261221-043000.save", then "level.map.20261221-043000.1.save" and so on.
// A name that would be longer than 255 bytes takes less of the level file's name.
RescueOutcome rescueLevel(RescuePlaces& files, std::string_view levelFile, const LevelValues& level,
                          const RescueDirectories& directories,
                          std::chrono::system_clock::time_point now);

// Whether the file `name` loads as `level`.
bool fileHolds(LevelFiles& files, std::string_view name, const LevelValues& level);

// A rescue of `level` that rescueLevel made already at `now`: the first of the names it
// takes beside the level file and in the state directory, up to the first free one, that
// holds it. None when none does; a rescue under $TMPDIR or /tmp is never found.
std::optional<std::string> rescueHolding(FileSystem& files, std::string_view levelFile,
                                         const LevelValues& level,
                                         const RescueDirectories& directories,
                                         std::chrono::system_clock::time_point now);

// The newest rescue beside the level file, which `torvik --recover` goes on with: the last
// of "<levelFile>.save", ".save.1" and so on up to the first free name.
std::optional<std::string> rescueBeside(RescuePlaces& files, std::string_view levelFile);

// Whether `path`, as rescueLevel shows it, is beside the level file.
bool isBesideLevel(std::string_view levelFile, std::string_view path);

}  // namespace torvik
