/*
 * Runs file operations in a forked child whose kernel-side conditions a test can change first:
 * system calls refused or made deadly through seccomp, or capabilities taken away. Such changes
 * cannot be undone in a process, so they belong in the prepare step and end with the child. The
 * outcome returns as an exit code, and the notes, if wanted, through a pipe. The remaining helpers
 * set up files and look at what is on disk.
 */
#include "file_scene.hpp"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <vector>

#include "platform/files/posix_file_system.hpp"
#include "runtime/fatal_error.hpp"
#include "support/fakes.hpp"

namespace torvik::testing {

namespace {

// Runs the child; what it wrote as notes goes to `notesPipe` when that is open.
int runChild(const std::function<bool()>& prepare, const std::function<void(FileSystem&)>& action,
             int notesPipe) {
  // Preparation comes before the file system object exists, so the object's construction already
  // runs under the new conditions.
  if (!prepare()) return kChildUnprepared;
  int result = 0;
  // Declared outside the try block so that notes written before an exception are still there to
  // send.
  StringSink notes;
  try {
    platform::PosixFileSystem files(notes);
    action(files);
  } catch (const FatalError& failure) {
    result = failure.number();
  } catch (...) {
    result = kChildOtherException;
  }
  // This write also falls under any filter that prepare installed. When it fails, the result of
  // the action gives way to kChildOtherException.
  if (notesPipe >= 0 && ::write(notesPipe, notes.bytes.data(), notes.bytes.size()) < 0) {
    result = kChildOtherException;
  }
  return result;
}

// Retries a wait interrupted by a signal, then folds both ways of ending into one number: a child
// ended by SIGKILL (9) gives 128 + 9 = 137.
int waitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return kChildSignalBase + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

int inChild(const std::function<bool()>& prepare, const std::function<void(FileSystem&)>& action) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return kChildUnprepared;
  // The child leaves through _exit, so it neither returns into the test framework nor runs the
  // parent's exit handlers. The -1 means that notes are dropped.
  if (child == 0) ::_exit(runChild(prepare, action, -1));
  return waitFor(child);
}

int inChild(const std::function<bool()>& prepare, const std::function<void(FileSystem&)>& action,
            std::string& notes) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return kChildUnprepared;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return kChildUnprepared;
  if (child == 0) {
    ::close(pipe[0]);
    ::_exit(runChild(prepare, action, pipe[1]));
  }
  ::close(pipe[1]);
  // The parent has just closed its own write end; with it open, the loop below would never see the
  // end of the pipe.
  notes.clear();
  std::array<char, 4096> buffer{};
  ssize_t count = 0;
  // Reading comes before waiting: a child with more notes than the pipe holds blocks until they
  // are read, and a parent already waiting for it would hang.
  while ((count = ::read(pipe[0], buffer.data(), buffer.size())) > 0) {
    notes.append(buffer.data(), static_cast<std::size_t>(count));
  }
  ::close(pipe[0]);
  return waitFor(child);
}

namespace {

#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#else
// Matches no real architecture and makes installFilter report failure.
constexpr unsigned kAuditArch = 0;
#endif

// Arguments are 8 bytes each and start at offset 16 of seccomp_data, so index 2 gives 32.
constexpr std::uint32_t argumentOffset(int index) {
  // The low half of the 64-bit argument on a little-endian machine.
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                    sizeof(std::uint64_t) * static_cast<std::size_t>(index));
}

bool installFilter(std::vector<sock_filter>& program) {
  if (kAuditArch == 0) return false;
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // Without no_new_privs the kernel refuses a filter from a process that lacks CAP_SYS_ADMIN.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// System call numbers differ between architectures, so the filter looks at the architecture first.
// A match jumps over the next instruction; any other call is allowed at once.
std::vector<sock_filter> filterStart() {
  return {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
}

}  // namespace

// Builds one block per call, tried in the order given; the first block that matches decides. A
// call that no block matches reaches the final allow.
bool refuseSystemCalls(std::initializer_list<RefusedCall> calls) {
  std::vector<sock_filter> program = filterStart();
  for (const RefusedCall& call : calls) {
    // The errno travels in the low 16 bits of the filter's return value.
    const auto refusal =
        SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(call.errorNumber) & SECCOMP_RET_DATA);
    const auto number = static_cast<std::uint32_t>(call.number);
    // Loaded anew in each block, because a block that checks an argument overwrites the
    // accumulator.
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    if (call.argument < 0) {
      // The last two numbers are how many instructions to skip on a match and on a mismatch: here
      // none, or the refusal.
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
    } else {
      // A mismatch skips four instructions: load, mask, compare and refusal. Adding one to the
      // block means changing this count.
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 4));
      program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentOffset(call.argument)));
      program.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, call.flags));
      // Equality after the mask demands all the flags: with flags 3, an argument of 1 leaves 1 and
      // the call passes.
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call.flags, 0, 1));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, refusal));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return installFilter(program);
}

bool killAtSystemCall(long number) {
  std::vector<sock_filter> program = filterStart();
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1));
  // The kernel ends the whole process as if by SIGSYS, which inChild reports as kChildSignalBase
  // plus that signal.
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return installFilter(program);
}

namespace {

// A file of mode 0 that this process may not read, unless it can override permissions.
bool permissionsHold() {
  char path[] = "/tmp/torvik-canary-XXXXXX";
  const int created = ::mkstemp(path);
  if (created < 0) return false;
  ::close(created);
  ::chmod(path, 0);
  // A process that may still override permissions opens the file in spite of mode 0, and the check
  // then returns false.
  const int opened = ::open(path, O_RDONLY | O_CLOEXEC);
  const bool refused = opened < 0 && errno == EACCES;
  if (opened >= 0) ::close(opened);
  ::unlink(path);
  return refused;
}

}  // namespace

// Reads the current sets first and clears only the named bits, leaving other capabilities as they
// were. Clearing the permitted bit as well keeps the process from raising the capability again.
bool dropCapabilities(std::initializer_list<unsigned> capabilities) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[2]{};
  if (::syscall(SYS_capget, &header, sets) != 0) return false;
  for (const unsigned capability : capabilities) {
    const unsigned bit = 1U << (capability % 32);
    __user_cap_data_struct& set = sets[capability / 32];
    set.effective &= ~bit;
    set.permitted &= ~bit;
    set.inheritable &= ~bit;
  }
  return ::syscall(SYS_capset, &header, sets) == 0;
}

// CAP_CHOWN goes only on request, for scenes in which changing a file's owner must fail too.
bool dropPermissionOverride(bool alsoOwnership) {
  const bool dropped =
      alsoOwnership
          ? dropCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_CHOWN})
          : dropCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER});
  return dropped && permissionsHold();
}

void writeFile(const std::string& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Without the flush, a full disk would show only in the destructor, which reports nothing.
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Tests compare the returned text, so an unreadable file shows up as a readable mismatch.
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

// Two calls with equal results tell a file rewritten in place from one replaced by rename, as long
// as the old inode was not reused.
ino_t inodeOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_ino;
}

}  // namespace torvik::testing
