#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace torvik {

// A file that is complete and synced but has no name yet.
class UnnamedFile {
 public:
  virtual ~UnnamedFile() = default;
  // Gives the file `name` in its directory; false when the name is taken, by anything, a
  // symbolic link too: nothing is ever replaced or followed. Throws FatalError when the
  // directory refuses the name for another reason.
  virtual bool giveName(std::string_view name) = 0;
};

// Who may read a new file, and which directory may hold it.
struct NewFileRules {
  // The file whose permissions bound the new one's, beside the umask; when it is empty the
  // file is for the user alone (0600), and its directory must be the user's own and writable
  // by nobody else. Such a directory is made, for the user alone, when it is missing.
  std::string_view permissionsOf;
};

// The places where a rescue keeps a level in a new file of its own, where a later run finds
// it, and from where it goes once it is recovered.
class RescuePlaces {
 public:
  virtual ~RescuePlaces() = default;
  // Whether the name is taken, by a link that leads nowhere too; throws FatalError when the
  // directory cannot be searched.
  virtual bool exists(std::string_view name) = 0;
  // Writes `content` into a new file of `directory` that has no name yet. Throws FatalError
  // when the directory refuses it.
  virtual std::unique_ptr<UnnamedFile> writeUnnamed(std::string_view directory,
                                                    std::string_view content,
                                                    const NewFileRules& rules) = 0;
  // Makes a new directory in `parent` for the user alone, under a name that nobody can
  // foresee; its path. Throws FatalError when `parent` refuses it.
  virtual std::string makePrivateDirectory(std::string_view parent) = 0;
  // Removes the directory `path` when it is empty; one that is not, or is gone, stays as it
  // is, since an empty directory left behind holds nothing that anyone could lose.
  virtual void removeEmptyDirectory(std::string_view path) noexcept = 0;
  // Removes the name `path`; one that is gone already is no failure. Throws FatalError, as a
  // file system that removes nothing always does.
  virtual void removeFile(std::string_view path) = 0;
};

}  // namespace torvik
