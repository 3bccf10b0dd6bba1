// The hold of a journal, with the kernel's own locks and a second process.
#include "platform/files/held_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/files/scratch_directory.hpp"

namespace torvik::platform {
namespace {

namespace fs = std::filesystem;
using Found = HoldOutcome::Found;

class HeldFileTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = (directory_ / ".level.map.torvik-journal").string(); }

  std::string content() const {
    std::ifstream file(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  testing::ScratchDirectory scratch_{"held"};
  const fs::path& directory_ = scratch_.path();
  std::string path_;
};

// A child that holds the file until it is killed; its pid once the file is held.
pid_t childHolding(const std::string& path) {
  // The pipe is the signal that the child is ready: the parent blocks in read until the child has
  // tried to take the hold, so no test depends on timing.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const HoldOutcome held = holdFileAt(path, "the child's", false);
    const char answer = held.found == Found::made ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    // Keeps `held`, and the lock with it, alive, and keeps the child from returning into the test
    // framework.
    for (;;) ::pause();
  }
  char answer = 0;
  (void)!::read(ready[0], &answer, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  if (answer != 'y') return -1;
  return child;
}

TEST_F(HeldFileTest, AFileHeldByALiveProcessIsItsOnlyUntilItDies) {
  const pid_t child = childHolding(path_);
  ASSERT_GT(child, 0);
  struct stat status {};
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  // The mask leaves out the file type and keeps the permission bits: only the owner may read and
  // write.
  EXPECT_EQ(status.st_mode & 07777, 0600U);

  // Whether the caller offers starting content or none, a held file is reported with its holder's
  // text, and "mine" is not written over it.
  for (const std::string_view start : {"", "mine"}) {
    const HoldOutcome live = holdFileAt(path_, start, false);
    EXPECT_EQ(live.found, Found::heldByAnother);
    EXPECT_EQ(live.content, "the child's");
  }
  // SIGKILL: no handler runs, only the kernel drops the lock.
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The wait above has seen the child's end, so its lock is gone while the file remains. It is now
  // found as leftBehind, with the old content still readable.
  HoldOutcome gone = holdFileAt(path_, "mine", false);
  ASSERT_EQ(gone.found, Found::leftBehind);
  EXPECT_EQ(gone.content, "the child's");
  // The same process is refused as well, because `gone` still has the hold.
  EXPECT_EQ(holdFileAt(path_, "", false).found, Found::heldByAnother) << "now this one's";
  gone.file->remove();
  EXPECT_FALSE(fs::exists(path_));
  // With empty starting content no file is made, so a free path stays free.
  EXPECT_EQ(holdFileAt(path_, "", false).found, Found::absent);
}

// A file system in user space shows a held file made under a hidden name with two names; a
// live holder refuses all the same. A file that its maker could not lock is never taken for
// one left behind, since its maker may be running still.
TEST_F(HeldFileTest, HeldWhateverItsNamesAndUnlockedNeverTaken) {
  const pid_t child = childHolding(path_);
  ASSERT_GT(child, 0);
  fs::create_hard_link(path_, directory_ / "second");
  EXPECT_EQ(holdFileAt(path_, "mine", false).found, Found::heldByAnother);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(holdFileAt(path_, "mine", false).found, Found::foreign) << "a neighbour's link";
  fs::remove(directory_ / "second");

  fs::permissions(path_, fs::perms(01600));
  const HoldOutcome unlocked = holdFileAt(path_, "mine", false);
  EXPECT_EQ(unlocked.found, Found::holderUnknown);
  EXPECT_FALSE(unlocked.file);
  EXPECT_EQ(content(), "the child's");
}

TEST_F(HeldFileTest, WhatIsNotThisUsersPrivateFileIsLeftAlone) {
  const std::string target = (directory_ / "target").string();
  // Each case puts something at path_ that differs from a private regular file in one respect, and
  // holdFileAt has to refuse it.
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a symbolic link", [&] { fs::create_symlink(target, path_); }},
      {"a file that others may read",
       [&] {
         std::ofstream(path_) << "open";
         // Set explicitly, so that the umask of the test run has no influence.
         fs::permissions(path_, fs::perms(0644));
       }},
      {"a file of two names",
       [&] {
         std::ofstream(path_) << "two";
         // Mode 0600 would be acceptable by itself, which leaves the second name as the only
         // reason to refuse.
         fs::permissions(path_, fs::perms(0600));
         fs::create_hard_link(path_, directory_ / "second");
       }},
      {"a directory", [&] { fs::create_directory(path_); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    std::ofstream(target) << "target";
    make();
    // symlink_status does not follow a link, so a link replaced by a regular file would be
    // noticed.
    const auto before = fs::symlink_status(path_).type();
    const HoldOutcome found = holdFileAt(path_, "mine", false);
    EXPECT_EQ(found.found, Found::foreign);
    EXPECT_FALSE(found.file);
    EXPECT_EQ(fs::symlink_status(path_).type(), before);
    // In the link case a write through path_ would land in this file.
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "target");
    // Clears the path for the next case. Removing a name that does not exist, as "second" in most
    // cases, is no error.
    fs::remove_all(path_);
    fs::remove(target);
    fs::remove(directory_ / "second");
  }
}

}  // namespace
}  // namespace torvik::platform
