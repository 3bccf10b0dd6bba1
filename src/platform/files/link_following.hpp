#pragma once

#include <sys/stat.h>

#include <string>

namespace torvik::platform {

// The file that `path` names through its symbolic links, followed by the kernel, so that its
// protection of links in shared directories applies. A link that leads to no file ends the
// chain at the name it gives. A link of another user in a directory that everyone may write to
// and only owners may remove from (as /tmp) is refused with 75, even where the kernel would
// follow it: a neighbour could have placed it there to steer the save.
std::string followLinks(const std::string& path);

// Refuses with 75 a file of another user in such a directory, as `shownName`: a neighbour could
// have placed it there to receive the level.
void refuseNeighboursFile(const std::string& path, const struct stat& file,
                          const std::string& shownName);

}  // namespace torvik::platform
