#pragma once

#include <string>
#include <vector>

namespace torvik::platform {

// Copies every extended attribute of the open file `from` to the open file `to`: access lists
// and security labels are kept this way. Returns one line for each that could not be copied,
// "its attribute NAME: REASON", and nothing when all were copied.
std::vector<std::string> copyAttributes(int from, int to);

}  // namespace torvik::platform
