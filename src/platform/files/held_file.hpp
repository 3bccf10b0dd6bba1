#pragma once

#include <string>
#include <string_view>

#include "levelfile/held_files.hpp"

namespace torvik::platform {

// FileSystem::holdFile on the files of this system. The hold is a lock of fcntl(2) on the
// open file description (an OFD lock), which the kernel drops when the last descriptor of it
// closes, by the process's death too, and which no process number can fake. A new file is
// made without a name (or under a hidden one), locked, filled and synced before it is given
// its name, so that nobody ever finds it unlocked or half written.
HoldOutcome holdFileAt(const std::string& path, std::string_view start, bool privateDirectory);

}  // namespace torvik::platform
