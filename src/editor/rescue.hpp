#pragma once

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
};

struct RescueOutcome {
  std::optional<std::string> path;   // the file the level went to; none when all refused
  std::vector<FatalError> refusals;  // one for each directory that refused it, in order
};

// Writes `level` by the safe save to "<levelFile>.save" beside the level file, else in the
// home directory, else in the temporary one. A name that is taken is never written over:
// ".save.1", ".save.2" and so on come next.
RescueOutcome rescueLevel(FileSystem& files, std::string_view levelFile, const LevelValues& level,
                          const RescueDirectories& directories);

}  // namespace torvik
