/*
 * Runs file operations in a forked child and reports their outcome as an exit code, so that
 * dropped capabilities or a fatal signal stay out of the test process. A test's prepare step runs
 * in that child before the file system object is made. The other helpers write files and look at
 * what is on disk.
 */
#include "file_scene.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "platform/posix_file_system.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik::testing {

int inChild(const std::function<bool()>& prepare, const std::function<void(FileSystem&)>& action) {
  // Otherwise the child would inherit output still buffered in the parent, which could then appear
  // twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return kChildUnprepared;
  if (child == 0) {
    if (!prepare()) ::_exit(kChildUnprepared);
    int result = 0;
    try {
      platform::PosixFileSystem files;
      action(files);
    } catch (const FatalError& failure) {
      // An exit status carries only the low 8 bits of this number.
      result = failure.number();
    } catch (...) {
      result = kChildOtherException;
    }
    ::_exit(result);
  }
  int status = 0;
  // A signal to the parent can interrupt the wait, which is then simply repeated.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Asked first, because WEXITSTATUS has a meaning only after a normal exit.
  if (WIFSIGNALED(status)) return kChildSignalBase + WTERMSIG(status);
  return WEXITSTATUS(status);
}

namespace {

bool dropCapabilities(std::initializer_list<unsigned> capabilities) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[2]{};
  if (::syscall(SYS_capget, &header, sets) != 0) return false;
  for (const unsigned capability : capabilities) {
    // The sets are split into two words of 32 capabilities: number 33 is bit 1 of sets[1].
    const unsigned bit = 1U << (capability % 32);
    __user_cap_data_struct& set = sets[capability / 32];
    set.effective &= ~bit;
    set.permitted &= ~bit;
    set.inheritable &= ~bit;
  }
  return ::syscall(SYS_capset, &header, sets) == 0;
}

// A file of mode 0 that this process may not read, unless it can override permissions.
bool permissionsHold() {
  // mkstemp writes the real name over the X's, so this must be a writable array.
  char path[] = "/tmp/torvik-canary-XXXXXX";
  const int created = ::mkstemp(path);
  if (created < 0) return false;
  ::close(created);
  ::chmod(path, 0);
  const int opened = ::open(path, O_RDONLY | O_CLOEXEC);
  const bool refused = opened < 0 && errno == EACCES;
  if (opened >= 0) ::close(opened);
  ::unlink(path);
  return refused;
}

}  // namespace

bool dropPermissionOverride(bool alsoOwnership) {
  const bool dropped =
      alsoOwnership
          ? dropCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_CHOWN})
          : dropCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER});
  // The canary is tried only after the drop, and shows that the kernel now really refuses.
  return dropped && permissionsHold();
}

void writeFile(const std::string& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Flushing here brings a write error to light, which the destructor would swallow. A failed open
  // ends here too.
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A marker instead of an exception, so that a failed comparison names the path.
  if (!file) return "<unreadable " + path + ">";
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::set<std::string> entriesOf(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

ino_t inodeOf(const std::string& path) {
  struct stat status {};
  // lstat looks at a symbolic link itself, not its target; 0 stands for no file.
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_ino;
}

}  // namespace torvik::testing
