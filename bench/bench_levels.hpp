#pragma once

// What the editor's benchmarks run on: a level with every slot in use, as tables and as the
// file a save writes, and a directory in memory that holds that file.
#include <cstdint>
#include <string>

#include "editor/edit_operations.hpp"
#include "levelfile/level_file.hpp"
#include "levelfile/level_tables.hpp"
#include "support/memory_files.hpp"

namespace torvik::bench {

// Walls on rows 3..10, dots on rows 12..17 (one of them under the cursor), faces on row 21.
inline LevelTables fullTables() {
  LevelTables tables{};
  initTables(tables);
  for (int i = 0; i < 301; ++i) {
    placeObject(tables.walls, static_cast<float>(2 + i % 38), 3.0F + static_cast<float>(i / 38));
  }
  for (int i = 0; i < 201; ++i) {
    placeObject(tables.dots, static_cast<float>(2 + i % 38), 12.0F + static_cast<float>(i / 38));
  }
  for (int i = 0; i < 26; ++i) placeObject(tables.faces, static_cast<float>(2 + i), 21.0F);
  return tables;
}

inline std::string levelFileOf(const LevelTables& tables) {
  return levelText(toFileOrder(tables));
}

// Keys typed as redirected input, handed over as many as the console asks for.
inline testing::StringSource typedKeys(std::string keys) {
  return testing::StringSource(std::move(keys), SIZE_MAX);
}

// The directory the editor runs in: "level.map" holds `content`, read in blocks as large as
// the reader asks for.
inline testing::MemoryFileSystem levelDirectory(std::string content) {
  testing::MemoryFileSystem files;
  files.files[std::string(kLevelFileName)] = std::move(content);
  files.readChunk = SIZE_MAX;
  return files;
}

}  // namespace torvik::bench
