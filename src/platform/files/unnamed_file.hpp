#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "levelfile/rescue_places.hpp"
#include "platform/files/file_steps.hpp"
#include "platform/files/signals_held.hpp"
#include "runtime/byte_stream.hpp"

namespace torvik::platform {

// A new file of `directory` that gets its name only once it is complete and synced, and only
// a name that is free: the name is made by a hard link (or a rename that replaces nothing),
// which the kernel refuses for any name that is taken, and which never follows a symbolic
// link there. On Linux the file has no name at all until then; where the file system makes no
// unnamed file it has a hidden name ".torvik-rescue.XXXXXX" meanwhile. The signals that end the
// program are held from the writing until this object ends, so that a signal cannot cut short
// the rescue that it is part of, nor leave the hidden name behind.
class PosixUnnamedFile final : public UnnamedFile {
 public:
  // `shownDirectory` is how notes for the user name the directory.
  PosixUnnamedFile(Descriptor directory, std::string shownDirectory, ByteSink& notes) noexcept;
  ~PosixUnnamedFile() override;
  PosixUnnamedFile(const PosixUnnamedFile&) = delete;
  PosixUnnamedFile& operator=(const PosixUnnamedFile&) = delete;

  // Makes the file with exactly `mode` and writes `content` into it, synced.
  void write(std::string_view content, mode_t mode);
  bool giveName(std::string_view name) override;

 private:
  void createHidden();
  void fill();
  bool linkUnnamed(const std::string& name);
  bool linkHidden(const std::string& name);
  void syncDirectory(const std::string& name);

  std::optional<SignalsHeld> held_;  // first, so that it ends last
  Descriptor directory_;
  std::string shownDirectory_;
  ByteSink& notes_;
  Descriptor file_;
  std::string content_;
  mode_t mode_ = 0600;
  std::string hiddenName_;  // empty while the file has no name
};

// Opens `path` as a directory of the user alone, making it and its missing parents 0700 when
// it is missing; fails with 75 when another user owns it or others may write to it.
Descriptor openPrivateDirectory(const std::string& path);

// The bits of `mode` that the process's umask lets a new file have.
mode_t allowedByUmask(mode_t mode) noexcept;

}  // namespace torvik::platform
