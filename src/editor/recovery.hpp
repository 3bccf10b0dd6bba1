#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.hpp"
#include "levelfile/file_system.hpp"

namespace torvik {

// The edits that `torvik --recover` goes on with: a rescue of the level file, made by this
// start from a journal left behind or found beside the level file, which J loads in place of
// the level file and which goes once the save has put them into it.
class Recovery {
 public:
  // Before the terminal is taken: `fromJournal`, else the newest rescue beside the level
  // file. Throws FatalError, which says there is nothing to go on with, when there is none.
  Recovery(FileSystem& files, std::string_view levelFile,
           const std::optional<std::string>& fromJournal);

  // What J loads.
  const std::string& source() const noexcept { return source_; }

  // At the end, once the terminal is back: removes the rescue when the run loaded it and
  // saved, and it still holds what was loaded. Returns the lines for standard error: where
  // the edits stay when they are not in the level file now, and a removal that failed.
  std::vector<std::string> end(const EditorState& state, bool saved) noexcept;

 private:
  FileSystem& files_;
  std::string levelFile_;
  std::string source_;
};

}  // namespace torvik
