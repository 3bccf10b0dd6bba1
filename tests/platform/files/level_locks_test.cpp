// The editors' locks on a level file, with a second process that holds them.
#include "platform/files/level_locks.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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

class LevelLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    level_ = (directory_ / "level.map").string();
    std::ofstream(level_) << "level";
  }

  testing::ScratchDirectory scratch_{"locks"};
  const fs::path& directory_ = scratch_.path();
  std::string level_;
};

// A child that runs `hold` and, once it said it holds, waits for SIGKILL or for `until` to
// return; its pid.
pid_t childThat(const std::function<bool()>& hold, const std::function<void()>& until = {}) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const char answer = hold() ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    if (until) {
      until();
      ::_exit(0);
    }
    for (;;) ::pause();
  }
  char answer = 0;
  (void)!::read(ready[0], &answer, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  return answer == 'y' ? child : -1;
}

// Any process that may read the file finds the editor by its process and start, whatever it
// locks of the content; the mark goes with the process.
TEST_F(LevelLocksTest, AnEditorsMarkNamesItUntilItDies) {
  constexpr std::int64_t kSince = 1798000000;  // in 2026
  const pid_t child = childThat([&] {
    // For the child's life, which ends by the signal.
    static LevelEditors editors;
    editors = lookForEditorsAt(level_, {::getpid(), kSince}, true);
    return editors.hold != nullptr;
  });
  ASSERT_GT(child, 0);
  const LevelEditors found = lookForEditorsAt(level_, {::getpid(), 0}, true);
  ASSERT_TRUE(found.editor.has_value());
  EXPECT_EQ(found.editor->processId, child);
  EXPECT_EQ(found.editor->since, kSince);
  EXPECT_FALSE(found.hold);

  // The content stays free for a writer's lock of the whole of it.
  const int file = ::open(level_.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_len = kEditorLocks;
  EXPECT_EQ(::fcntl(file, F_OFD_SETLK, &whole), 0);
  ::close(file);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  const LevelEditors after = lookForEditorsAt(level_, {::getpid(), 0}, false);
  EXPECT_FALSE(after.editor.has_value());
  EXPECT_FALSE(after.problem.has_value());
}

// A save waits for the turn of another until that one ends: what the other did in its turn is
// there when this one's begins.
TEST_F(LevelLocksTest, ASaveWaitsForTheTurnOfAnother) {
  const std::string done = (directory_ / "done").string();
  const pid_t child = childThat(
      [&] {
        static std::unique_ptr<HeldLock> turn;
        turn = takeSaveTurnAt(level_);
        return turn != nullptr;
      },
      [&] {
        ::usleep(200000);
        std::ofstream(done) << "saved";
      });
  ASSERT_GT(child, 0);
  const std::unique_ptr<HeldLock> turn = takeSaveTurnAt(level_);
  EXPECT_TRUE(turn);
  EXPECT_TRUE(fs::exists(done)) << "the turn began before the other one's ended";
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace torvik::platform
