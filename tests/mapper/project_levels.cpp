/*
 * Gathers the level files that the mapper tests run over, from the fuzz corpus and from the
 * editor's redirected test cases, and supplies their raw bytes and fresh tables to compare with.
 */
#include "project_levels.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace torvik::testing {

std::vector<std::filesystem::path> projectLevelFiles() {
  const std::filesystem::path root = TORVIK_SOURCE_DIR;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(root / "fuzz/corpus/level_load")) {
    files.push_back(entry.path());
  }
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root / "tests/e2e/redirected")) {
    // NAME.fresh only marks a file left as the fresh level; it holds none.
    const std::string name = entry.path().filename().string();
    if (name.starts_with("level.map") && !name.ends_with(".fresh")) files.push_back(entry.path());
  }
  // Directory iterators promise no order; sorting makes the tests visit the files in the same
  // order on each run.
  std::sort(files.begin(), files.end());
  return files;
}

bool isEditorSave(const std::filesystem::path& file) {
  return file.filename() == "level.map.after" || file.filename() == "fresh-save";
}

std::string fileBytes(const std::filesystem::path& file) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty string.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

LevelTables freshTables() {
  LevelTables tables{};
  initTables(tables);
  return tables;
}

}  // namespace torvik::testing
