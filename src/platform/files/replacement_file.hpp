#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "levelfile/level_files.hpp"
#include "platform/files/file_steps.hpp"
#include "platform/files/signals_held.hpp"
#include "runtime/byte_stream.hpp"

namespace torvik::platform {

// The directory of the file that a save replaces, opened before anything changes: the new
// file is made, linked, renamed and synced through this one handle, so that running out of
// handles cannot show only after the rename.
struct TargetDirectory {
  Descriptor handle;
  bool syncs = true;  // false for a directory that may be searched but not read
};

// The new content in a file of its own beside the target, renamed over the target at commit.
// On Linux the file has no name until it is complete and synced, so that a process killed
// before then leaves nothing behind; it is linked under a hidden name just before the rename.
// Where the file system makes no unnamed file, it is made under the hidden name from the start.
// Signals that end the program are held while the hidden name exists.
class ReplacementFile final : public OutputFile {
 public:
  // `name` is the target's name in `directory`; `shownName` the one that notes give.
  ReplacementFile(TargetDirectory directory, std::string name, std::string shownName,
                  ByteSink& notes) noexcept;
  ~ReplacementFile() override;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Makes the new file; the errno of the failure, 0 when it was made.
  int create();

  // Gives the new file the owner, group and permissions of the old one; false when the owner
  // or group may not be given away, so that only a rewrite in place keeps them.
  bool takeOwnerAndModeOf(const struct stat& old);
  // Copies the extended attributes of the old file; those that cannot be copied are noted for
  // the user once the save is done, which goes ahead without them.
  void takeAttributesOf(const Descriptor& old);

  // From now on, rather than only while the file has a hidden name.
  void holdSignals() {
    if (!held_) held_.emplace();
  }

  void write(std::string_view bytes) override { content_.append(bytes); }
  void commit() override;
  void watchWhatIsReplaced() override { watching_ = true; }
  std::optional<std::string> replacedContent() override;

 private:
  // Holds the signals and tries hidden names with `tryName` until one is not taken; the errno
  // of the last try, 0 when it succeeded.
  template <typename Attempt>
  int takeHiddenName(Attempt tryName);
  int createNamed();
  bool linkUnnamed();
  bool exchangeWithTarget();
  void writeOut();

  std::optional<SignalsHeld> held_;  // first, so that it ends last
  TargetDirectory directory_;
  std::string name_;
  std::string shownName_;
  ByteSink& notes_;
  Descriptor file_;
  std::string hiddenName_;  // empty while the file has no name, and once it is renamed
  std::string content_;
  std::vector<std::string> lost_;
  bool watching_ = false;
  bool replacedKnown_ = false;
  Descriptor replaced_;  // what the commit replaced, while watching
};

}  // namespace torvik::platform
