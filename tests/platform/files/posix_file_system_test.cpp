/*
 * Runs saves and loads of a level against the real kernel, each test in a temporary directory that
 * it makes current. Conditions that a process cannot take back, such as a system call filter or
 * dropped capabilities, are set up in a forked child through inChild, and the parent then inspects
 * what the child left on disk. Most checks come in threes: the error number, the content of the
 * level, and the full list of names, which would reveal a leftover temporary file. The current
 * directory belongs to the whole process, so these tests cannot share one process in parallel
 * threads.
 */
#include "platform/files/posix_file_system.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "file_scene.hpp"
#include "levelfile/level_file.hpp"
#include "runtime/error_table.hpp"
#include "support/fakes.hpp"

namespace torvik {
namespace {

namespace fs = std::filesystem;
using testing::entriesOf;
using testing::failureNumber;
using testing::inChild;
using testing::inodeOf;
using testing::readFile;
using testing::writeFile;
using Names = std::set<std::string>;

const std::string kLevel(kLevelFileName);
const std::string kOldLevel = " 3 \r\n 4 \r\n";  // what no save writes

std::string newLevelText() {
  std::string text;
  // Must match what save writes for a level filled with 7: one line of five bytes for each value.
  for (std::size_t line = 0; line < kLevelValueCount; ++line) text += " 7 \r\n";
  return text;
}

// Which level a file holds, in words, so that a failure does not print the whole file.
std::string levelIn(const std::string& path, const std::string& old = kOldLevel) {
  // The old content is tested first and can be passed in, for tests whose old level is not the
  // usual short one.
  const std::string content = readFile(path);
  if (content == old) return "the old level";
  if (content == newLevelText()) return "the new level";
  return std::to_string(content.size()) + " other bytes";
}

void save(FileSystem& files) {
  LevelValues values{};
  // One number for each value makes the saved file easy to predict, and 7 does not occur in the
  // old level, so the two cannot be confused.
  values.fill(7.0F);
  saveLevel(files, values);
}

void load(FileSystem& files) {
  // The values are dropped: callers look only at whether the load throws and with which number.
  LevelValues values{};
  loadLevel(files, values);
}

// For a child that needs no special condition, only a process of its own or the same way of
// reporting as the other cases.
bool noPreparation() {
  return true;
}

bool withoutPermissionOverride() {
  // The wrapper is needed because a function's default argument is lost when the function is
  // stored in a std::function without parameters. Without this step, root would ignore the file
  // modes that the tests set.
  return testing::dropPermissionOverride();
}

bool withFileSizeLimit() {
  // A new level of more than 200 lines, at five bytes each, crosses this limit in the middle of
  // its writing. Only the soft limit is low. The kernel reports the crossing as EFBIG, which the
  // error table sorts under diskFull.
  const rlimit limit{1000, RLIM_INFINITY};
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Lowers the limit to the lowest free descriptor, so that no further file can be opened.
bool withoutFreeFileHandles() {
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe < 0) return false;
  ::close(probe);
  // The limit is one above the highest descriptor allowed. With 0, 1 and 2 open the probe gets 3,
  // and a limit of 3 permits just 0 to 2, so the next open fails with EMFILE. Descriptors that are
  // already open go on working.
  const rlimit limit{static_cast<rlim_t>(probe), static_cast<rlim_t>(probe)};
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself. Inside a loop it therefore ends the whole test, not one round.
#define SKIP_UNLESS_PREPARED(result, why)      \
  if ((result) == testing::kChildUnprepared) { \
    GTEST_SKIP() << why;                       \
  }

constexpr const char* kNoSeccomp = "cannot install a seccomp filter in the test process";
// The flag that, with O_DIRECTORY, makes an open create an unnamed file.
constexpr unsigned kUnnamedFileFlag = O_TMPFILE & ~O_DIRECTORY;

constexpr const char* kNoCapabilityDrop =
    "cannot take the capabilities that override file permissions from the test process";

// Each test in a fresh directory of its own, which is the current directory meanwhile.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters inside this string, which afterwards is the real path
    // of the directory.
    std::string pattern = (fs::temp_directory_path() / "torvik-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(home_);
  }

  void TearDown() override {
    // Leaves the directory before anything in it is unmounted or removed, as the later tests need
    // a current directory that exists.
    fs::current_path(previous_);
    // Goes from the newest mount to the oldest, since a later one could lie inside an earlier one.
    // MNT_DETACH takes a file system out of the tree even while something still uses it.
    for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount) {
      ::umount2(mount->c_str(), MNT_DETACH);
    }
    for (const auto& entry :
         fs::recursive_directory_iterator(home_, fs::directory_options::skip_permission_denied)) {
      // Tests close directories, and remove_all could not empty those without root's rights. The
      // loop body runs before the iterator steps into the entry, so the permission is back in
      // time. Links are passed over because changing their permissions would reach their targets,
      // which may lie outside the test directory.
      if (entry.is_directory() && !entry.is_symlink()) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
      }
    }
    fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(home_);
  }

  // Makes the new directory `name`, with `mode`, the current one.
  void enterNewDirectory(const std::string& name, fs::perms mode = fs::perms::owner_all) {
    // The mode is set last, through the name ".", because a directory that lacks the search bit
    // could no longer be entered by an ordinary user.
    fs::create_directory(name);
    fs::current_path(name);
    fs::permissions(".", mode);
  }

  // A tmpfs on the new directory `name`, made current; false when mounting is not allowed.
  bool enterTmpfs(const std::string& name, const std::string& options) {
    fs::create_directory(name);
    const std::string point = (home_ / name).string();
    if (::mount("tmpfs", point.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    // Recorded as an absolute path as soon as the mount succeeds, so that TearDown finds it from
    // whatever directory is current then.
    mounts_.push_back(point);
    fs::current_path(point);
    return true;
  }

  // Fills the current file system with a file named "filler"; false when it cannot be made.
  static bool fillDisk() {
    const int filler = ::open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (filler < 0) return false;
    const std::string block(4096, 'f');
    // Writes until the kernel takes no more. On a tmpfs of 32k that is at most eight blocks of
    // 4096 bytes. The file stays, because its blocks are what keeps the disk full.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    return true;
  }

  fs::path home_;
  fs::path previous_;
  std::vector<std::string> mounts_;
  testing::StringSink notes_;
};

TEST_F(PosixFileSystemTest, SavesANewOrdinaryFileThatLoadsAgain) {
  // A fixed mask makes the expected mode independent of the caller's: 0666 without the bits of 022
  // is 0644.
  const mode_t previousMask = ::umask(022);
  platform::PosixFileSystem files(notes_);
  save(files);
  ::umask(previousMask);

  EXPECT_EQ(readFile(kLevel), newLevelText());
  EXPECT_EQ(fs::status(kLevel).type(), fs::file_type::regular);
  EXPECT_EQ(fs::status(kLevel).permissions(), static_cast<fs::perms>(0644));
  EXPECT_EQ(entriesOf(), Names{kLevel});
  LevelValues values{};
  loadLevel(files, values);
  EXPECT_EQ(values[0], 7.0F);
  EXPECT_EQ(values[kLevelValueCount - 1], 7.0F);
}

TEST_F(PosixFileSystemTest, ReplacesOldFileWholeKeepingPermissions) {
  writeFile(kLevel, kOldLevel);
  // 0640 differs from the 0644 that a new file gets under the common mask 022, so finding it after
  // the save shows that the mode was taken from the old file.
  fs::permissions(kLevel, static_cast<fs::perms>(0640));
  const ino_t oldInode = inodeOf(kLevel);
  platform::PosixFileSystem files(notes_);
  save(files);

  EXPECT_EQ(readFile(kLevel), newLevelText());
  // Another inode shows that a new file took the name, where a rewrite in place would have kept
  // the old inode.
  EXPECT_NE(inodeOf(kLevel), oldInode);
  EXPECT_EQ(fs::status(kLevel).permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

TEST_F(PosixFileSystemTest, LinkStaysALinkAndItsTargetIsReplaced) {
  const struct {
    const char* link;
    bool targetExists;
  } cases[] = {{"store/real.map", true}, {"store/missing.map", false}};
  for (const auto& [link, targetExists] : cases) {
    SCOPED_TRACE(link);
    fs::remove_all("store");
    fs::remove(kLevel);
    fs::create_directory("store");
    // In the second case the link dangles, and the save must create the file at the place the link
    // points to.
    if (targetExists) writeFile(link, kOldLevel);
    fs::create_symlink(link, kLevel);
    platform::PosixFileSystem files(notes_);
    save(files);

    EXPECT_TRUE(fs::is_symlink(kLevel));
    EXPECT_EQ(fs::read_symlink(kLevel), link);
    EXPECT_EQ(readFile(link), newLevelText());
    EXPECT_EQ(entriesOf(), (Names{kLevel, "store"}));
    // Looks for leftovers beside the target too, not only beside the link.
    EXPECT_EQ(entriesOf("store"), Names{fs::path(link).filename().string()});
  }
}

// In a directory like /tmp another user places, at the name the user saves to, a symbolic
// link to a file of the user's, or a file of their own to read the level from.
TEST_F(PosixFileSystemTest, NeighboursLinkOrFileInSharedDirIsRefused) {
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  if (nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  // mkdtemp makes the directory with mode 0700, which the user nobody could not pass through.
  fs::permissions(home_, static_cast<fs::perms>(0755));  // for the neighbour to get to "shared"
  writeFile("notes", "the user's notes");
  fs::create_directory("shared");
  fs::permissions("shared", static_cast<fs::perms>(01777));
  const std::string notes = (home_ / "notes").string();
  const std::string planted = "shared/" + kLevel;
  const struct {
    const char* name;
    std::function<int()> plant;
    std::string reason;
  } cases[] = {
      {"a link to the user's file", [&] { return ::symlink(notes.c_str(), planted.c_str()); },
       planted + " leads through a symbolic link of another user in a directory that everyone "
                 "may write to"},
      {"a file of their own",
       [&] {
         const int file = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
         return file < 0 ? -1 : ::close(file);
       },
       planted + " belongs to another user in a directory that everyone may write to"},
  };
  for (const auto& [name, plant, reason] : cases) {
    SCOPED_TRACE(name);
    fs::remove(planted);
    // The plant must belong to nobody, and a process that gave up root for good could not go on
    // with the test, so a child does it.
    const pid_t planter = ::fork();
    if (planter == 0) {
      // The group has to change first: once the user is no longer root, setgid would be refused.
      const bool asNobody = ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
      ::_exit(asNobody && plant() == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(planter, &status, 0);
    ASSERT_EQ(status, 0) << "the user nobody could not plant it";
    const std::string before = fs::is_symlink(planted) ? "" : readFile(planted);

    platform::PosixFileSystem files(notes_);
    LevelValues values{};
    try {
      // The values are all zero here, so a save that went through a planted link would visibly
      // destroy the notes checked below.
      saveLevel(files, values, planted);
      ADD_FAILURE() << "the save went ahead";
    } catch (const FatalError& refusal) {
      EXPECT_EQ(refusal.number(), error::pathFileAccessError);
      EXPECT_EQ(refusal.reason(), reason);
    }
    EXPECT_EQ(readFile(notes), "the user's notes");
    if (!fs::is_symlink(planted)) {
      EXPECT_EQ(readFile(planted), before);
    }
    EXPECT_EQ(entriesOf("shared"), Names{kLevel});
  }
  // The user's own link there is followed as ever.
  fs::remove(planted);
  // The same place and target as in the first case, but the link belongs to the user who saves.
  // The refusal thus depends on the owner of the link and not on the directory alone.
  fs::create_symlink(notes, planted);
  platform::PosixFileSystem files(notes_);
  LevelValues values{};
  values.fill(7.0F);
  saveLevel(files, values, planted);
  EXPECT_EQ(readFile(notes), newLevelText());
}

TEST_F(PosixFileSystemTest, FileOfTwoNamesIsRewrittenUnderBoth) {
  writeFile(kLevel, kOldLevel);
  fs::create_hard_link(kLevel, "copy.map");
  platform::PosixFileSystem files(notes_);
  save(files);

  EXPECT_EQ(readFile(kLevel), newLevelText());
  // A replacement by rename would move only one name to the new file and leave the old level under
  // the other, so a file of two names has to be rewritten in place.
  EXPECT_EQ(readFile("copy.map"), newLevelText());
  EXPECT_EQ(entriesOf(), (Names{kLevel, "copy.map"}));
}

TEST_F(PosixFileSystemTest, DroppedWithoutCommitLeavesTheOldFile) {
  writeFile(kLevel, kOldLevel);
  platform::PosixFileSystem files(notes_);
  {
    // The output is destroyed at the end of this block without a commit, which must discard what
    // was written.
    const std::unique_ptr<OutputFile> output = files.openForReplacing(kLevel);
    output->write(newLevelText());
  }
  EXPECT_EQ(readFile(kLevel), kOldLevel);
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

TEST_F(PosixFileSystemTest, MissingLevelAtLoadIsFileNotFound) {
  platform::PosixFileSystem files(notes_);
  EXPECT_EQ(failureNumber([&] { load(files); }), error::fileNotFound);
  EXPECT_EQ(entriesOf(), Names{});
}

TEST_F(PosixFileSystemTest, DirectoryOfTheNameRefusesLoadAndSave) {
  fs::create_directory(kLevel);
  platform::PosixFileSystem files(notes_);
  EXPECT_EQ(failureNumber([&] { load(files); }), error::pathFileAccessError);
  EXPECT_EQ(failureNumber([&] { save(files); }), error::pathFileAccessError);
  EXPECT_TRUE(fs::is_directory(kLevel));
  EXPECT_EQ(entriesOf(), Names{kLevel});
  EXPECT_EQ(entriesOf(kLevel), Names{});
}

TEST_F(PosixFileSystemTest, RemovedCurrentDirectoryIsPathNotFound) {
  enterNewDirectory("gone");
  fs::remove(home_ / "gone");
  platform::PosixFileSystem files(notes_);
  // An open in a removed directory fails with ENOENT, just as for a missing file in a live one.
  // The number here differs from fileNotFound, so the two situations have to be told apart.
  EXPECT_EQ(failureNumber([&] { load(files); }), error::pathNotFound);
  EXPECT_EQ(failureNumber([&] { save(files); }), error::pathNotFound);
}

// What a save is to keep of the old level: nothing when there is none, and a failure, not
// nothing, when the old file is there but cannot be opened.
TEST_F(PosixFileSystemTest, OldLevelToKeepIsNoneOnlyWhenThereIsNone) {
#ifdef TORVIK_SANITIZED
  GTEST_SKIP() << "the sanitizer run-time fails on its own without free file handles";
#endif
  platform::PosixFileSystem files(notes_);
  EXPECT_EQ(files.openForKeeping(kLevel), nullptr);
  // A link whose target is missing counts as having no old level, the same as no entry at all.
  fs::create_symlink("missing.map", kLevel);
  EXPECT_EQ(files.openForKeeping(kLevel), nullptr);
  fs::remove(kLevel);
  writeFile(kLevel, kOldLevel);
  std::array<char, 64> buffer{};
  // The buffer of 64 bytes is larger than the 10 bytes of the old level, so one read returns the
  // whole of it.
  EXPECT_EQ(files.openForKeeping(kLevel)->read(buffer), kOldLevel.size());
  EXPECT_EQ(inChild(withoutFreeFileHandles,
                    [](FileSystem& inChildFiles) { inChildFiles.openForKeeping(kLevel); }),
            error::tooManyFiles);
}

// A level whose directory is not there can be neither loaded nor saved.
TEST_F(PosixFileSystemTest, MissingDirectoryOfTheLevelIsRefused) {
  platform::PosixFileSystem files(notes_);
  writeFile("file", "");
  // The two names fail in different ways: the first directory does not exist, and in the second a
  // regular file stands where a directory is needed. Both give the same number.
  for (const char* name : {"nowhere/level.map", "file/level.map"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failureNumber([&] { files.refuseUnlessDirectoryExists(name); }), error::pathNotFound);
  }
  // Only the directory has to exist: there is no level.map in the current one here, and that is no
  // reason to refuse.
  for (const char* name : {"level.map", "../level.map", "/level.map"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failureNumber([&] { files.refuseUnlessDirectoryExists(name); }), 0);
  }
  enterNewDirectory("gone");
  fs::remove(home_ / "gone");
  EXPECT_EQ(failureNumber([&] { files.refuseUnlessDirectoryExists(kLevel); }), error::pathNotFound);
  EXPECT_EQ(entriesOf(home_.string()), Names{"file"});
}

TEST_F(PosixFileSystemTest, ReadOnlyLevelRefusesSaveAndKeepsContent) {
  writeFile(kLevel, kOldLevel);
  // The directory is still writable, so the kernel would allow a rename over this file. The
  // refusal has to come from the mode of the file itself.
  fs::permissions(kLevel, static_cast<fs::perms>(0444));
  const int result = inChild(withoutPermissionOverride, save);
  SKIP_UNLESS_PREPARED(result, kNoCapabilityDrop);

  EXPECT_EQ(result, error::pathFileAccessError);
  EXPECT_EQ(readFile(kLevel), kOldLevel);
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

TEST_F(PosixFileSystemTest, DirectoryTakingNoNewFileIsSavedInPlace) {
  enterNewDirectory("closed");
  writeFile(kLevel, kOldLevel);
  const ino_t oldInode = inodeOf(kLevel);
  // Mode 0555 lets names be looked up but no file be added, so no replacement can be made beside
  // the level. The level itself is writable, and the unchanged inode below shows that it was
  // rewritten where it stands.
  fs::permissions(".", static_cast<fs::perms>(0555));
  const int result = inChild(withoutPermissionOverride, save);
  SKIP_UNLESS_PREPARED(result, kNoCapabilityDrop);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(readFile(kLevel), newLevelText());
  EXPECT_EQ(inodeOf(kLevel), oldInode);
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

TEST_F(PosixFileSystemTest, DirectoryTakingNoNewFileRefusesFirstSave) {
  enterNewDirectory("closed", static_cast<fs::perms>(0555));
  const int result = inChild(withoutPermissionOverride, save);
  SKIP_UNLESS_PREPARED(result, kNoCapabilityDrop);

  // With no old file to rewrite and no right to create one, nothing is left to fall back on.
  EXPECT_EQ(result, error::pathFileAccessError);
  EXPECT_EQ(entriesOf(), Names{});
}

TEST_F(PosixFileSystemTest, ClosedDirectoryRefusesLoadAndSave) {
  enterNewDirectory("shut");
  writeFile(kLevel, kOldLevel);
  // By its full path: only root may look up "." in a directory it cannot search.
  const fs::path shut = fs::current_path();
  fs::permissions(shut, fs::perms::none);
  const int loadResult = inChild(withoutPermissionOverride, load);
  const int saveResult = inChild(withoutPermissionOverride, save);
  // The mode is restored before the skip and the checks, since an ordinary user could not read the
  // level or list the directory otherwise. Testing one result for the skip is enough, as both
  // children run the same preparation.
  fs::permissions(shut, fs::perms::owner_all);
  SKIP_UNLESS_PREPARED(loadResult, kNoCapabilityDrop);

  EXPECT_EQ(loadResult, error::pathFileAccessError);
  EXPECT_EQ(saveResult, error::pathFileAccessError);
  EXPECT_EQ(readFile(kLevel), kOldLevel);
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

TEST_F(PosixFileSystemTest, KeepsTheOwnerOfTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another owner";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  writeFile(kLevel, kOldLevel);
  // Everyone may write, which the second half needs: there the child has lost root's override and
  // is not the owner, so it writes by the permissions for others.
  fs::permissions(kLevel, static_cast<fs::perms>(0666));
  ASSERT_EQ(::chown(kLevel.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  struct stat status {};

  // Allowed to give a file away: the replacement gets the old owner.
  const ino_t firstInode = inodeOf(kLevel);
  EXPECT_EQ(inChild(noPreparation, save), 0);
  ASSERT_EQ(::stat(kLevel.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, nobody->pw_uid);
  // The owner alone would also be kept by a rewrite in place; the new inode shows that a
  // replacement was made and then given to nobody.
  EXPECT_NE(status.st_ino, firstInode);

  // Not allowed to: the old file is rewritten where it stands, and keeps its owner.
  writeFile(kLevel, kOldLevel);
  // The argument true also takes away the right to change a file's owner, so a new file could not
  // be handed to nobody.
  const int result = inChild([] { return testing::dropPermissionOverride(true); }, save);
  SKIP_UNLESS_PREPARED(result, kNoCapabilityDrop);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(::stat(kLevel.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, nobody->pw_uid);
  EXPECT_EQ(readFile(kLevel), newLevelText());
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

// Locks that another program takes: fcntl's, and flock's, as `flock level.map sleep 3 &`
// beside the editor takes them. A lock for writing refuses the load and the save alike.
TEST_F(PosixFileSystemTest, LockOfAnotherProgramIsPermissionDenied) {
  writeFile(kLevel, newLevelText());
  platform::PosixFileSystem files(notes_);
  const auto fcntlLock = [](short type) {
    return [type](int descriptor) {
      // F_OFD_SETLK ties the lock to the open file description, so it conflicts with other opens
      // even in this same process; ordinary fcntl locks would not. Zeroed start and length cover
      // the whole file, and the process id must be 0 for this kind of lock.
      struct flock region {};
      region.l_type = type;
      region.l_whence = SEEK_SET;
      return ::fcntl(descriptor, F_OFD_SETLK, &region);
    };
  };
  const auto flockLock = [](int kind) {
    return [kind](int descriptor) { return ::flock(descriptor, kind); };
  };
  const struct {
    const char* lock;
    std::function<int(int)> take;
    // The number that a load is to give, 0 for success. A shared lock lets other readers in but
    // still refuses the save, which is why the save has no column of its own.
    int atLoad;
  } cases[] = {{"fcntl write lock", fcntlLock(F_WRLCK), error::permissionDenied},
               {"fcntl read lock", fcntlLock(F_RDLCK), 0},
               {"flock exclusive", flockLock(LOCK_EX), error::permissionDenied},
               {"flock shared", flockLock(LOCK_SH), 0}};
  for (const auto& [lock, take, atLoad] : cases) {
    SCOPED_TRACE(lock);
    // A separate open gives a file description of its own, which stands for the other program.
    const int other = ::open(kLevel.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(take(other), 0);

    EXPECT_EQ(failureNumber([&] { load(files); }), atLoad);
    EXPECT_EQ(failureNumber([&] { save(files); }), error::permissionDenied);
    ::close(other);
    EXPECT_EQ(readFile(kLevel), newLevelText());
    EXPECT_EQ(entriesOf(), Names{kLevel});
  }
  // With the locks gone the save goes ahead, and leaves no lock of its own behind.
  EXPECT_EQ(failureNumber([&] { save(files); }), 0);
  const int other = ::open(kLevel.c_str(), O_RDWR | O_CLOEXEC);
  // LOCK_NB makes a lock that was left behind show up as a failure instead of a wait without end.
  EXPECT_EQ(flockLock(LOCK_EX | LOCK_NB)(other), 0);
  EXPECT_EQ(fcntlLock(F_WRLCK)(other), 0);
  ::close(other);
}

TEST_F(PosixFileSystemTest, RunningProgramOfTheNameRefusesTheSave) {
  fs::copy_file("/bin/sleep", kLevel);
  fs::permissions(kLevel, static_cast<fs::perms>(0755));
  const std::string program = readFile(kLevel);
  // Both ends close on exec. Once the parent has closed its own write end, the read below returns
  // 0 as soon as the child becomes the program. Without this wait the save could run before the
  // file is in execution, when the kernel would still allow writing to it.
  int started[2];
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  const pid_t runner = ::fork();
  if (runner == 0) {
    ::execl("./level.map", "level.map", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(started[1]);
  char byte = 0;
  ASSERT_EQ(::read(started[0], &byte, 1), 0);  // the pipe closes as the program starts
  ::close(started[0]);

  platform::PosixFileSystem files(notes_);
  const int result = failureNumber([&] { save(files); });
  ::kill(runner, SIGKILL);
  ::waitpid(runner, nullptr, 0);
  EXPECT_EQ(result, error::permissionDenied);
  EXPECT_EQ(readFile(kLevel), program);
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

TEST_F(PosixFileSystemTest, FileSizeLimitIsDiskFullKeepingOldLevel) {
  writeFile(kLevel, kOldLevel);
  // The first run has an old level to protect; the second, after the removal, shows that a failed
  // first save leaves no partial file behind.
  EXPECT_EQ(inChild(withFileSizeLimit, save), error::diskFull);
  EXPECT_EQ(readFile(kLevel), kOldLevel);
  EXPECT_EQ(entriesOf(), Names{kLevel});

  fs::remove(kLevel);
  EXPECT_EQ(inChild(withFileSizeLimit, save), error::diskFull);
  EXPECT_EQ(entriesOf(), Names{});
}

TEST_F(PosixFileSystemTest, FullDiskIsDiskFullAndKeepsTheOldLevel) {
  if (!enterTmpfs("disk", "size=32k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  writeFile(kLevel, kOldLevel);
  // The old level is written before the disk is filled, as there would be no room for it
  // afterwards.
  ASSERT_TRUE(fillDisk());

  platform::PosixFileSystem files(notes_);
  EXPECT_EQ(failureNumber([&] { save(files); }), error::diskFull);
  EXPECT_EQ(readFile(kLevel), kOldLevel);
  EXPECT_EQ(entriesOf(), (Names{kLevel, "filler"}));
}

TEST_F(PosixFileSystemTest, DiskWithoutRoomForANewEntry) {
  // Two inodes: the root directory and one file.
  if (!enterTmpfs("disk", "size=64k,nr_inodes=2")) GTEST_SKIP() << "cannot mount a tmpfs here";
  platform::PosixFileSystem files(notes_);

  writeFile("other", "");
  // The file "other" holds the second inode, so creating the level fails with ENOSPC although
  // blocks are free. For the step of creating a file that errno means tooManyFiles, not diskFull.
  EXPECT_EQ(failureNumber([&] { save(files); }), error::tooManyFiles);
  EXPECT_EQ(entriesOf(), Names{"other"});

  fs::remove("other");
  writeFile(kLevel, kOldLevel);
  EXPECT_EQ(failureNumber([&] { save(files); }), 0);  // in place, the only way left
  EXPECT_EQ(readFile(kLevel), newLevelText());
}

TEST_F(PosixFileSystemTest, NoFreeFileHandle) {
#ifdef TORVIK_SANITIZED
  GTEST_SKIP() << "the sanitizer run-time fails on its own without free file handles";
#endif
  writeFile(kLevel, kOldLevel);
  // The same shortage gives two numbers, because the table sorts EMFILE by step: fileNotFound when
  // opening for reading, tooManyFiles when opening for a save.
  EXPECT_EQ(inChild(withoutFreeFileHandles, load), error::fileNotFound);
  EXPECT_EQ(inChild(withoutFreeFileHandles, save), error::tooManyFiles);
  EXPECT_EQ(readFile(kLevel), kOldLevel);
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

TEST_F(PosixFileSystemTest, KilledBeforeSyncLeavesOldLevelAlone) {
  writeFile(kLevel, kOldLevel);
  // The filter ends the child at its first fsync, when the new content may be written but is not
  // yet forced to disk. If the new file took the name before that call, the checks below would
  // find it there.
  const int result = inChild([] { return testing::killAtSystemCall(SYS_fsync); }, save);
  SKIP_UNLESS_PREPARED(result, kNoSeccomp);
  // The child's end by a signal is reported as 128 plus the signal's number, which cannot be taken
  // for a normal return of 0.
  EXPECT_EQ(result, testing::kChildSignalBase + SIGSYS);
  EXPECT_EQ(levelIn(kLevel), "the old level");
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

TEST_F(PosixFileSystemTest, WithoutUnnamedFilesAHiddenNameServes) {
  writeFile(kLevel, kOldLevel);
  fs::permissions(kLevel, static_cast<fs::perms>(0640));
  const int result = inChild(
      [] {
        // Index 2 is the flags argument of openat. Only opens with the unnamed file flag are
        // refused, so the save can still create an ordinary file, under a hidden name, and rename
        // it.
        return testing::refuseSystemCalls({{SYS_openat, EOPNOTSUPP, 2, kUnnamedFileFlag}});
      },
      save);
  SKIP_UNLESS_PREPARED(result, kNoSeccomp);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(levelIn(kLevel), "the new level");
  EXPECT_EQ(fs::status(kLevel).permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

// A name may be as long as the directory takes, 255 bytes: the new file's hidden name, which
// it has for an instant or, without unnamed files, from the start, must fit as well.
TEST_F(PosixFileSystemTest, LongNamesSavedWithOrWithoutUnnamedFiles) {
  const auto refuseUnnamedFiles = [] {
    return testing::refuseSystemCalls({{SYS_openat, EOPNOTSUPP, 2, kUnnamedFileFlag}});
  };
  // At 255 bytes there is no room to add even one character to the level's name, so a hidden name
  // cannot simply be the level's name with something added.
  for (const std::size_t length : {240U, 250U, 255U}) {
    for (const bool unnamed : {true, false}) {
      SCOPED_TRACE(std::to_string(length) + (unnamed ? " bytes" : " bytes, no unnamed files"));
      const std::string name(length, 'n');
      // Clears what the previous round left, so that the final list of names speaks for this round
      // alone.
      for (const std::string& entry : entriesOf()) fs::remove(entry);
      writeFile(name, kOldLevel);
      // The two choices have different types, so one is turned into a std::function by name and
      // the other follows it.
      const int result =
          inChild(unnamed ? std::function<bool()>(noPreparation) : refuseUnnamedFiles,
                  [&name](FileSystem& files) {
                    LevelValues values{};
                    values.fill(7.0F);
                    saveLevel(files, values, name);
                  });
      SKIP_UNLESS_PREPARED(result, kNoSeccomp);
      EXPECT_EQ(result, 0);
      EXPECT_EQ(levelIn(name), "the new level");
      EXPECT_EQ(entriesOf(), Names{name});
    }
  }
}

// A kernel that lets only the privileged link a file by its descriptor says ENOENT; the
// unnamed file then takes its name through /proc, so that no named file is ever needed.
TEST_F(PosixFileSystemTest, RefusedDirectLinkGoesThroughProc) {
  writeFile(kLevel, kOldLevel);
  const int result = inChild(
      [] {
        // Index 4 is the flags argument of linkat. The second rule refuses each exclusive creation
        // of a named file, so the save cannot succeed by way of a hidden name.
        return testing::refuseSystemCalls(
            {{SYS_linkat, ENOENT, 4, AT_EMPTY_PATH}, {SYS_openat, EACCES, 2, O_CREAT | O_EXCL}});
      },
      save);
  SKIP_UNLESS_PREPARED(result, kNoSeccomp);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(levelIn(kLevel), "the new level");
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

TEST_F(PosixFileSystemTest, NoDirectoryHandleRefusesBeforeRename) {
  writeFile(kLevel, kOldLevel);
  const int result = inChild(
      [] {
        // O_TMPFILE includes the bit of O_DIRECTORY, so this rule refuses the opening of an
        // unnamed file as well as that of a directory. Whichever comes first, the old level must
        // still be in place.
        return testing::refuseSystemCalls({{SYS_openat, EMFILE, 2, O_DIRECTORY}});
      },
      save);
  SKIP_UNLESS_PREPARED(result, kNoSeccomp);
  EXPECT_EQ(result, error::tooManyFiles);
  EXPECT_EQ(levelIn(kLevel), "the old level");
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

TEST_F(PosixFileSystemTest, OnlyRegularFileIsLoadedOrSaved) {
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"FIFO", [] { ASSERT_EQ(::mkfifo(kLevel.c_str(), 0644), 0); }},
      {"link to /dev/zero", [] { fs::create_symlink("/dev/zero", kLevel); }},
      {"link to /dev/null", [] { fs::create_symlink("/dev/null", kLevel); }},
  };
  const auto withinTenSeconds = [] {
    ::alarm(10);
    return true;
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    fs::remove(kLevel);
    make();
    const fs::file_status before = fs::symlink_status(kLevel);
    EXPECT_EQ(inChild(withinTenSeconds, load), error::pathFileAccessError);
    EXPECT_EQ(inChild(withinTenSeconds, save), error::pathFileAccessError);
    // symlink_status does not follow the link, so this sees whether the link or FIFO itself was
    // replaced by a regular file.
    EXPECT_EQ(fs::symlink_status(kLevel).type(), before.type());
    EXPECT_EQ(entriesOf(), Names{kLevel});
  }
}

// A level file of two names, so that the save rewrites it where it stands.
void makeLevelOfTwoNames(const std::string& content) {
  // Both names go first, because creating a hard link fails when its name is taken. Removing a
  // name that is not there is no error.
  fs::remove(kLevel);
  fs::remove("copy.map");
  writeFile(kLevel, content);
  fs::create_hard_link(kLevel, "copy.map");
}

TEST_F(PosixFileSystemTest, FailedRewriteInPlaceKeepsOldLevel) {
  std::string longOldLevel;  // longer than the new level, so that the rewrite must cut it
  for (int line = 0; line < 2000; ++line) longOldLevel += " 3 \r\n";
  const struct {
    const char* fault;
    const std::string& old;
    std::function<bool()> prepare;
    int error;
  } cases[] = {
      {"file-size limit", kOldLevel, withFileSizeLimit, error::diskFull},
      {"EIO on the write", kOldLevel,
       [] {
         return testing::refuseSystemCalls({{SYS_pwrite64, EIO}});
       },
       error::deviceIoError},
      {"EIO on the sync", kOldLevel,
       [] {
         // Both calls are refused, so the case holds whichever of them the save uses to reach the
         // disk.
         return testing::refuseSystemCalls({{SYS_fsync, EIO}, {SYS_fdatasync, EIO}});
       },
       error::deviceIoError},
      {"EIO on the cut", longOldLevel,
       [] {
         return testing::refuseSystemCalls({{SYS_ftruncate, EIO}});
       },
       error::deviceIoError},
  };
  for (const auto& [fault, old, prepare, expected] : cases) {
    SCOPED_TRACE(fault);
    makeLevelOfTwoNames(old);
    const int result = inChild(prepare, save);
    SKIP_UNLESS_PREPARED(result, kNoSeccomp);
    EXPECT_EQ(result, expected);
    EXPECT_EQ(levelIn(kLevel, old), "the old level");
    // The names share one inode, so this also shows that the failed save did not split them into
    // two files.
    EXPECT_EQ(levelIn("copy.map", old), "the old level");
    EXPECT_EQ(entriesOf(), (Names{kLevel, "copy.map"}));
  }
}

TEST_F(PosixFileSystemTest, RewriteInPlaceCutsALongerOldLevel) {
  std::string longOldLevel;
  // 2000 lines of 6 bytes make 12000 bytes. Without a cut, the tail of these lines would remain
  // behind the new level.
  for (int line = 0; line < 2000; ++line) longOldLevel += "-12 \r\n";
  makeLevelOfTwoNames(longOldLevel);
  platform::PosixFileSystem files(notes_);
  save(files);
  EXPECT_EQ(levelIn(kLevel), "the new level");
  EXPECT_EQ(levelIn("copy.map"), "the new level");
}

TEST_F(PosixFileSystemTest, FullDiskWithoutInodeRefusesRewrite) {
  // Three inodes: the root directory, the level and the filler.
  if (!enterTmpfs("disk", "size=32k,nr_inodes=3")) GTEST_SKIP() << "cannot mount a tmpfs here";
  writeFile(kLevel, kOldLevel);
  ASSERT_TRUE(fillDisk());

  platform::PosixFileSystem files(notes_);
  // No inode is left for a replacement, so the level has to be rewritten in place. Growing it
  // beyond its old 10 bytes needs space that the filler has taken, and the attempt must not harm
  // the old content.
  EXPECT_EQ(failureNumber([&] { save(files); }), error::diskFull);
  EXPECT_EQ(levelIn(kLevel), "the old level");
  EXPECT_EQ(entriesOf(), (Names{kLevel, "filler"}));
}

TEST_F(PosixFileSystemTest, RewriteInPlaceLocksOutSavesAndLoads) {
  makeLevelOfTwoNames(kOldLevel);
  const std::string firstLevel = " 5 \r\n";
  platform::PosixFileSystem files(notes_);
  // The lock is taken at the opening and held until the commit, not just while bytes are written;
  // the two children below run into it.
  const std::unique_ptr<OutputFile> first = files.openForReplacing(kLevel);
  first->write(firstLevel);

  EXPECT_EQ(inChild(noPreparation, save), error::permissionDenied);
  EXPECT_EQ(inChild(noPreparation, load), error::permissionDenied);
  // The write above is not yet visible: in a rewrite in place, too, the file changes only at the
  // commit.
  EXPECT_EQ(levelIn(kLevel), "the old level");
  first->commit();
  // The first level has 5 bytes against the old 10, so equality also shows that the rest was cut
  // off.
  EXPECT_TRUE(readFile(kLevel) == firstLevel);
  EXPECT_TRUE(readFile("copy.map") == firstLevel);
}

std::string attributeOf(const std::string& path, const char* name) {
  std::string value(1024, '\0');
  const ssize_t length = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (length < 0) return "<none>";
  value.resize(static_cast<std::size_t>(length));
  return value;
}

// An access list that lets the user nobody (65534) read and write.
std::string accessListForNobody() {
  // The fields take 2, 2 and 4 bytes without padding, so the array can be copied as it lies in
  // memory: 4 bytes of version and five entries of 8 bytes make a list of 44 bytes.
  struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  const Entry entries[] = {
      {0x01, 6, kNoId}, {0x02, 6, 65534}, {0x04, 4, kNoId}, {0x10, 6, kNoId}, {0x20, 4, kNoId}};
  const std::uint32_t version = 2;
  std::string list(reinterpret_cast<const char*>(&version), sizeof version);
  list.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return list;
}

TEST_F(PosixFileSystemTest, KeepsExtendedAttributesAndAccessList) {
  writeFile(kLevel, kOldLevel);
  const std::string accessList = accessListForNobody();
  if (::setxattr(kLevel.c_str(), "user.torvik", "shared", 6, 0) != 0 ||
      ::setxattr(kLevel.c_str(), "system.posix_acl_access", accessList.data(), accessList.size(),
                 0) != 0) {
    GTEST_SKIP() << "the file system here takes no extended attributes or access lists";
  }
  // Read after the access list is set, because setting one can change the group bits of the mode.
  const fs::perms mode = fs::status(kLevel).permissions();
  const ino_t oldInode = inodeOf(kLevel);
  platform::PosixFileSystem files(notes_);
  save(files);

  EXPECT_NE(inodeOf(kLevel), oldInode);
  EXPECT_EQ(levelIn(kLevel), "the new level");
  EXPECT_EQ(attributeOf(kLevel, "user.torvik"), "shared");
  EXPECT_EQ(attributeOf(kLevel, "system.posix_acl_access"), accessList);
  EXPECT_EQ(fs::status(kLevel).permissions(), mode);
  // A note would name an attribute that could not be carried over, so empty notes mean that
  // nothing was reported as lost.
  EXPECT_EQ(notes_.bytes, "");
}

// The backup of a level: a new file over the old backup, with the level file's mode, owner and
// attributes rather than the old backup's; one dropped before its commit changes nothing.
TEST_F(PosixFileSystemTest, CopyTakesModeOwnerAndAttributesOfModel) {
  const std::string backup = kLevel + "~";
  writeFile(kLevel, kOldLevel);
  writeFile(backup, "older");
  fs::permissions(kLevel, static_cast<fs::perms>(0640));
  // 0604 differs from the level's 0640, so the mode found after the commit tells which of the two
  // files it came from.
  fs::permissions(backup, static_cast<fs::perms>(0604));
  const bool attributes = ::setxattr(kLevel.c_str(), "user.torvik", "shared", 6, 0) == 0;
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  if (nobody != nullptr) {
    ASSERT_EQ(::chown(kLevel.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  platform::PosixFileSystem files(notes_);

  // The temporary output dies at the end of this statement without a commit, so the old backup
  // must stay as it was.
  files.openForCopyOf(backup, kLevel)->write("dropped");
  EXPECT_EQ(readFile(backup), "older");
  EXPECT_EQ(entriesOf(), (Names{kLevel, backup}));

  const std::unique_ptr<OutputFile> copy = files.openForCopyOf(backup, kLevel);
  copy->write(kOldLevel);
  copy->commit();
  EXPECT_EQ(readFile(backup), kOldLevel);
  EXPECT_EQ(fs::status(backup).permissions(), static_cast<fs::perms>(0640));
  if (attributes) {
    EXPECT_EQ(attributeOf(backup, "user.torvik"), "shared");
  }
  if (nobody != nullptr) {
    struct stat status {};
    ASSERT_EQ(::stat(backup.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, nobody->pw_uid);
  }
  EXPECT_EQ(entriesOf(), (Names{kLevel, backup}));
  EXPECT_EQ(notes_.bytes, "");
}

TEST_F(PosixFileSystemTest, AttributeNotKeptIsNamedSaveGoesOn) {
  writeFile(kLevel, kOldLevel);
  if (::setxattr(kLevel.c_str(), "security.torvik", "label", 5, 0) != 0) {
    GTEST_SKIP() << "cannot set a security attribute here";
  }
  std::string notes;
  const int result =
      inChild([] { return testing::dropCapabilities({CAP_SYS_ADMIN}); }, save, notes);
  SKIP_UNLESS_PREPARED(result, "cannot take the capability to set security attributes");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(levelIn(kLevel), "the new level");
  EXPECT_EQ(attributeOf(kLevel, "security.torvik"), "<none>");
  // A lost attribute is a note for the user and not an error: the child returned 0 and the new
  // level is in place.
  EXPECT_EQ(notes,
            "level.map was saved without its attribute security.torvik: Operation not "
            "permitted");
  EXPECT_EQ(entriesOf(), Names{kLevel});
}

}  // namespace
}  // namespace torvik
