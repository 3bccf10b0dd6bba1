// The files that a rescue makes: complete before they have a name, never in place of another
// file, and never readable by more users than they should be.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "file_scene.hpp"
#include "platform/files/posix_file_system.hpp"
#include "runtime/error_table.hpp"
#include "support/fakes.hpp"

namespace torvik {
namespace {

namespace fs = std::filesystem;
using testing::entriesOf;
using testing::failureNumber;
using testing::readFile;
using testing::writeFile;
using Names = std::set<std::string>;

// One level line with its CR LF; the tests compare it byte for byte, so a file cut short or
// written twice gives a different string.
const std::string kContent = " 7 \r\n";

// Asks lstat, so a symbolic link reports on itself and not on its target. A failed call is
// recorded with the path but does not end the test; the result is then 0, as status starts out
// zeroed.
mode_t modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  // The mask drops the file type and keeps the set-id and sticky bits, so a stray one of those
  // also breaks a comparison with 0600.
  return status.st_mode & 07777;
}

// Sets the umask for the lifetime of the object.
class Umask {
 public:
  // umask returns the old mask while it sets the new one, so one call does both. The mask belongs
  // to the whole process, hence the restoring destructor.
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// The user nobody, whom the tests as root let plant files; skips when there is none.
const passwd* otherUser() {
  // Becoming another user, or giving a file to one, takes root.
  if (::geteuid() != 0) return nullptr;
  return ::getpwnam("nobody");
}

// Runs `plant` as the user nobody in a child; its exit status.
template <typename Plant>
int asOtherUser(const passwd* other, Plant plant) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(other->pw_gid) != 0 || ::setuid(other->pw_uid) != 0) ::_exit(99);
    ::_exit(plant());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// Gives each test a fresh current directory, so that a plain name such as "level.map" lands there
// and entriesOf() sees nothing else.
class NewFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "torvik-new-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // mkdtemp makes the directory with mode 0700; the user nobody has to pass through it to get to
    // "shared".
    fs::permissions(root_, static_cast<fs::perms>(0755));
    previous_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    // Step out before removing, or the process would be left in a directory that no longer exists
    // and the next SetUp could not read its current path.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

  // A directory that everyone may write and only owners may remove from, as /tmp.
  std::string sharedDirectory() {
    fs::create_directory("shared");
    // Set in a separate step because the umask would cut the mode given at creation.
    fs::permissions("shared", static_cast<fs::perms>(01777));
    return (root_ / "shared").string();
  }

  fs::path root_;
  fs::path previous_;
  testing::StringSink notes_;
  // Declared after notes_, since members are initialized in that order and this one takes a
  // reference to the sink or its contents at construction.
  platform::PosixFileSystem files_{notes_};
};

TEST_F(NewFileTest, HasNoNameUntilGivenOneAndThenTheWholeContent) {
  auto file = files_.writeUnnamed(".", kContent, {"level.map"});
  // The content is already handed over, yet the directory shows no entry, not even a hidden one.
  EXPECT_EQ(entriesOf(), Names{});
  ASSERT_TRUE(file->giveName("level.map.save"));
  EXPECT_EQ(readFile("level.map.save"), kContent);
  EXPECT_EQ(entriesOf(), Names{"level.map.save"});
}

// A SIGTERM that comes while the rescue is written ends the editor only once the file has
// its name.
TEST_F(NewFileTest, AnEndingSignalWaitsUntilTheFileIsNamed) {
  // The block runs in a child process, so the signal ends the child and the parent can look at
  // what it left behind. Were the signal not held back, the child would die at kill() and leave no
  // file. Status 3 tells a refused name from a lost signal, which would reach the exit with 0;
  // both fail the expectation.
  EXPECT_EXIT(
      {
        auto file = files_.writeUnnamed(".", kContent, {"level.map"});
        ::kill(::getpid(), SIGTERM);
        if (!file->giveName("level.map.save")) std::_Exit(3);
        file.reset();
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(readFile("level.map.save"), kContent);
  EXPECT_EQ(entriesOf(), Names{"level.map.save"});
}

TEST_F(NewFileTest, ATakenNameIsNeverWrittenNorFollowed) {
  writeFile("victim", "theirs");
  writeFile("taken", "old");
  ASSERT_EQ(::symlink("victim", "link"), 0);
  ASSERT_EQ(::symlink("missing", "dangling"), 0);
  auto file = files_.writeUnnamed(".", kContent, {"level.map"});
  // Three ways for a name to be taken: a plain file, a link to a file, and a link to nothing. A
  // create that followed the last one would succeed and make "missing".
  for (const char* name : {"taken", "link", "dangling"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(file->giveName(name));
  }
  EXPECT_EQ(readFile("victim"), "theirs");
  EXPECT_EQ(readFile("taken"), "old");
  EXPECT_FALSE(fs::exists("missing"));
  // A refusal does not use the file up: the same object, turned away three times, still takes a
  // free name with its content whole.
  EXPECT_TRUE(file->giveName("free"));
  EXPECT_EQ(readFile("free"), kContent);
}

TEST_F(NewFileTest, ModeIsNoWiderThanTheLevelsNorTheUmasks) {
  const struct {
    const char* name;
    mode_t level;  // 0 for no level file
    mode_t umask;
    // The level's mode, or 0666 without a level, less the bits of the umask: 0666 with 022 gives
    // 0644, 0644 with 077 gives 0600, and no level with 027 gives 0640.
    mode_t expected;
  } cases[] = {
      {"a level for its owner alone", 0600, 022, 0600},
      {"a level for all", 0666, 022, 0644},
      {"a strict umask", 0644, 077, 0600},
      {"a level for owner and group", 0640, 0, 0640},
      {"no level file", 0, 027, 0640},
  };
  for (const auto& [name, level, mask, expected] : cases) {
    SCOPED_TRACE(name);
    // Lives for one round of the loop, so the next case starts from the original mask.
    const Umask umask(mask);
    fs::remove("level.map");
    // The name must be free again, as giveName refuses a taken one.
    fs::remove("level.map.save");
    if (level != 0) {
      writeFile("level.map", "");
      ASSERT_EQ(::chmod("level.map", level), 0);
    }
    ASSERT_TRUE(files_.writeUnnamed(".", kContent, {"level.map"})->giveName("level.map.save"));
    EXPECT_EQ(modeOf("level.map.save"), expected);
  }
}

// As when a neighbour's file or link stands at the level's name in /tmp: its mode says
// nothing of who may read the user's level, even when the link leads nowhere.
TEST_F(NewFileTest, ALevelOfAnotherUserLeavesTheFileToTheUserAlone) {
  const passwd* other = otherUser();
  if (other == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  // With an empty umask nothing but the rule on ownership can narrow the mode to 0600.
  const Umask umask(0);
  const struct {
    const char* name;
    void (*plant)();
  } cases[] = {
      {"their file",
       [] {
         writeFile("level.map", "");
         ASSERT_EQ(::chmod("level.map", 0666), 0);
       }},
      {"their link to a file of the user's",
       [] {
         writeFile("mine", "");
         ASSERT_EQ(::chmod("mine", 0666), 0);
         ASSERT_EQ(::symlink("mine", "level.map"), 0);
       }},
      {"their link that leads nowhere", [] { ASSERT_EQ(::symlink("missing", "level.map"), 0); }},
  };
  for (const auto& [name, plant] : cases) {
    SCOPED_TRACE(name);
    fs::remove("level.map");
    fs::remove("level.map.save");
    plant();
    // lchown changes the link itself. In the second case its target "mine" stays the user's own
    // with mode 0666, so judging by the target would give 0666 here.
    ASSERT_EQ(::lchown("level.map", other->pw_uid, other->pw_gid), 0);
    ASSERT_TRUE(files_.writeUnnamed(".", kContent, {"level.map"})->giveName("level.map.save"));
    EXPECT_EQ(modeOf("level.map.save"), 0600);
  }
  EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(NewFileTest, PrivateFileGoesIntoADirectoryMadeWhenMissing) {
  const Umask umask(0);
  const std::string state = (root_ / "home/.local/state/torvik").string();
  // An empty list of levels asks for a private file: 0600, and 0700 for the directories made on
  // the way, even though the umask would allow more.
  ASSERT_TRUE(files_.writeUnnamed(state, kContent, {})->giveName("rescued"));
  EXPECT_EQ(modeOf(state + "/rescued"), 0600);
  EXPECT_EQ(readFile(state + "/rescued"), kContent);
  for (const std::string& made : {state, (root_ / "home/.local").string()}) {
    EXPECT_EQ(modeOf(made), 0700) << made;
  }
}

// Both directories belong to the user: "open" fails for its group's write permission, "linked" for
// being a link, although the directory behind it is private.
TEST_F(NewFileTest, PrivateDirectoryOthersMayWriteOrALinkRefused) {
  fs::create_directory("open");
  fs::permissions("open", static_cast<fs::perms>(0770));
  fs::create_directory("real");
  fs::permissions("real", static_cast<fs::perms>(0700));
  fs::create_directory_symlink("real", "linked");
  const struct {
    const char* directory;
    int number;
  } cases[] = {{"open", error::pathFileAccessError}, {"linked", error::pathFileAccessError}};
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.directory);
    EXPECT_EQ(failureNumber([&] { files_.writeUnnamed(refused.directory, kContent, {}); }),
              refused.number);
  }
  EXPECT_EQ(entriesOf("open"), Names{});
  EXPECT_EQ(entriesOf("real"), Names{});
}

TEST_F(NewFileTest, APrivateDirectoryOfAnotherUserIsRefused) {
  const passwd* other = otherUser();
  if (other == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  fs::create_directory("theirs");
  fs::permissions("theirs", static_cast<fs::perms>(0700));
  // Mode 0700 is in order and root could write here regardless, so the owner is the one ground
  // left for a refusal.
  ASSERT_EQ(::chown("theirs", other->pw_uid, other->pw_gid), 0);
  try {
    files_.writeUnnamed("theirs", kContent, {});
    ADD_FAILURE() << "the directory of another user was taken";
  } catch (const FatalError& refusal) {
    EXPECT_EQ(refusal.number(), error::pathFileAccessError);
    EXPECT_EQ(refusal.reason(), "the directory theirs belongs to another user");
  }
  EXPECT_EQ(entriesOf("theirs"), Names{});
}

TEST_F(NewFileTest, TemporaryDirectoryIsNewAndForTheUserAlone) {
  const std::string shared = sharedDirectory();
  const std::string first = files_.makePrivateDirectory(shared);
  // A trailing slash must not be doubled: the result still has to start with the shared path and
  // "/torvik-".
  const std::string second = files_.makePrivateDirectory(shared + "/");
  EXPECT_NE(first, second);
  for (const std::string& made : {first, second}) {
    EXPECT_TRUE(made.starts_with(shared + "/torvik-")) << made;
    EXPECT_EQ(modeOf(made), 0700) << made;
  }
}

// Another user keeps planting symbolic links to a file of the victim's, and files of their
// own, at the names the rescue takes in a shared directory, while it takes them.
TEST_F(NewFileTest, PlantedNamesAreSkippedTargetsUntouched) {
  const passwd* other = otherUser();
  if (other == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  const std::string shared = sharedDirectory();
  const std::string victim = (root_ / "notes").string();
  writeFile(victim, "the victim's notes");
  constexpr int kNames = 50;
  const pid_t planter = ::fork();
  if (planter == 0) {
    // The group goes first, because after setuid the process may no longer change it.
    if (::setgid(other->pw_gid) != 0 || ::setuid(other->pw_uid) != 0) ::_exit(99);
    // Each name comes and goes; the editor's own files cannot be removed by this user.
    for (int round = 0;; round = (round + 1) % 2) {
      for (int number = 0; number < kNames; ++number) {
        const std::string name = shared + "/rescue." + std::to_string(number);
        // The two rounds swap the kinds: number 3 is a file in round 0 and a link in round 1.
        if ((number + round) % 2 == 0) {
          ::symlink(victim.c_str(), name.c_str());
        } else {
          // O_EXCL keeps the planter from opening a file that the editor has already named.
          const int planted = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
          if (planted >= 0) ::close(planted);
        }
        ::unlink(name.c_str());
      }
    }
  }
  int mine = 0;
  int skipped = 0;
  constexpr int kTries = 5000;
  auto file = files_.writeUnnamed(shared, kContent, {(root_ / "level.map").string()});
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // Each of the 50 names is tried 100 times. Once the editor has one it stays taken, since the
    // sticky bit stops the planter from removing it, so at most 50 tries succeed.
    if (file->giveName("rescue." + std::to_string(attempt % kNames))) {
      ++mine;
      // The named file is done with, so the next try needs a new one; after a refusal the same
      // file is offered again.
      file = files_.writeUnnamed(shared, kContent, {(root_ / "level.map").string()});
    } else {
      ++skipped;
    }
  }
  ::kill(planter, SIGKILL);
  ::waitpid(planter, nullptr, 0);

  EXPECT_EQ(readFile(victim), "the victim's notes");
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(shared)) {
    struct stat status {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
    // The kill may come between planting and unlinking, so an entry of the planter's may remain.
    if (status.st_uid != ::geteuid()) continue;
    ++checked;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << entry.path();
    EXPECT_EQ(readFile(entry.path().string()), kContent) << entry.path();
  }
  // Fewer files than successes would mean that one had replaced another or had been lost.
  EXPECT_EQ(checked, mine);
  EXPECT_EQ(mine + skipped, kTries);
  // How often the two processes collide varies from run to run, so the split is printed and just
  // the sum is tested.
  std::cout << "rescue names taken by the editor: " << mine << ", skipped: " << skipped << "\n";
}

}  // namespace
}  // namespace torvik
