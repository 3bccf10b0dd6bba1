#include "platform/files/attribute_copy.hpp"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace torvik::platform {

namespace {

std::string reason(int systemError) {
  return std::strerror(systemError);
}

// The value of attribute `name` of `from` into `value`; the errno when it cannot be read.
int readAttribute(int from, const char* name, std::string& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
    if (size < 0) return errno;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t length = ::fgetxattr(from, name, value.data(), value.size());
    if (length >= 0) {
      value.resize(static_cast<std::size_t>(length));
      return 0;
    }
    if (errno != ERANGE) return errno;  // ERANGE: it grew meanwhile
  }
}

}  // namespace

std::vector<std::string> copyAttributes(int from, int to) {
  std::vector<std::string> lost;
  // Asked for their size first: most files have none, and then this is the only call.
  const ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size == 0 || (size < 0 && errno == ENOTSUP)) return lost;
  std::string names(size < 0 ? 0 : static_cast<std::size_t>(size), '\0');
  const ssize_t length = size < 0 ? -1 : ::flistxattr(from, names.data(), names.size());
  if (length < 0) {
    lost.push_back("its extended attributes: " + reason(errno));
    return lost;
  }
  names.resize(static_cast<std::size_t>(length));
  std::string value;
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    int systemError = readAttribute(from, name, value);
    if (systemError == 0 && ::fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
      systemError = errno;
    }
    if (systemError != 0)
      lost.push_back(std::string("its attribute ") + name + ": " + reason(systemError));
  }
  return lost;
}

}  // namespace torvik::platform
