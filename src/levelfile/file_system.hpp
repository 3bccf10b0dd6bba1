#pragma once

#include "levelfile/held_files.hpp"
#include "levelfile/level_files.hpp"
#include "levelfile/rescue_places.hpp"

namespace torvik {

// All the files a run of the editor works with: the level's load and save, the files it holds
// while it edits, and the places of a rescue. Each caller takes the part it uses.
class FileSystem : public LevelFiles, public HeldFiles, public RescuePlaces {};

}  // namespace torvik
