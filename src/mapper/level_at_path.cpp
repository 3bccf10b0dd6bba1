#include "mapper/level_at_path.hpp"

#include <memory>

#include "levelfile/level_file.hpp"

namespace torvik::mapper {

namespace {

// The file system as the level file code sees it: its one file is the one at `path`.
class LevelAtPath final : public FileSystem {
 public:
  LevelAtPath(FileSystem& files, std::string_view path) : files_(files), path_(path) {}
  std::unique_ptr<InputFile> openForReading(std::string_view) override {
    return files_.openForReading(path_);
  }
  std::unique_ptr<OutputFile> openForReplacing(std::string_view) override {
    return files_.openForReplacing(path_);
  }

 private:
  FileSystem& files_;
  std::string path_;
};

}  // namespace

LevelValues loadLevelAt(FileSystem& files, std::string_view path) {
  LevelAtPath level(files, path);
  LevelValues values{};
  loadLevel(level, values);
  return values;
}

void saveLevelAt(FileSystem& files, std::string_view path, const LevelValues& values) {
  LevelAtPath level(files, path);
  saveLevel(level, values);
}

}  // namespace torvik::mapper
