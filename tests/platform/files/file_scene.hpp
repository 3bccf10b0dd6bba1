#pragma once

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "levelfile/file_system.hpp"
#include "support/failure.hpp"

namespace torvik::testing {

// Exit codes of a child that ran no file operation to its end.
inline constexpr int kChildUnprepared = 240;
inline constexpr int kChildOtherException = 241;
inline constexpr int kChildSignalBase = 128;  // plus the number of the signal that ended it

// Runs `prepare` and then `action` on a fresh PosixFileSystem in a forked child. Returns the
// number of the FatalError that `action` threw, 0 when it threw none, kChildUnprepared when
// `prepare` returned false, kChildSignalBase + signal when a signal ended the child.
int inChild(const std::function<bool()>& prepare, const std::function<void(FileSystem&)>& action);
// The same, with what the file system wrote as notes for the user put into `notes`.
int inChild(const std::function<bool()>& prepare, const std::function<void(FileSystem&)>& action,
            std::string& notes);

// A system call that the kernel is to refuse, through a seccomp filter of this process: every
// call of `number`, or with `argument` >= 0 only those whose argument of that index has all of
// `flags` set.
struct RefusedCall {
  long number;
  int errorNumber;
  int argument = -1;
  unsigned flags = 0;
};
// False when the filter cannot be installed.
bool refuseSystemCalls(std::initializer_list<RefusedCall> calls);
// The kernel kills this process at its first call of `number`.
bool killAtSystemCall(long number);

// Takes from this process the capabilities that override file permissions, and checks that
// they are gone; false when they could not be taken.
bool dropPermissionOverride(bool alsoOwnership = false);
// Takes `capabilities` from this process; false when they could not be taken.
bool dropCapabilities(std::initializer_list<unsigned> capabilities);

void writeFile(const std::string& path, std::string_view content);
std::string readFile(const std::string& path);
// Every name in `directory`, hidden ones too.
std::set<std::string> entriesOf(const std::string& directory = ".");
ino_t inodeOf(const std::string& path);

}  // namespace torvik::testing
