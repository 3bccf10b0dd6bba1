#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "levelfile/level_tables.hpp"

namespace torvik::testing {

// Every level file kept in the project: the editor's test cases and the fuzz corpus.
std::vector<std::filesystem::path> projectLevelFiles();

// Where too few of them load, they are likely of another format: how to write the editor's
// test cases again (docs/contributing.md, "Expected outputs").
inline constexpr const char* kWriteProjectLevelsAgain =
    "too few of the project's level files load: after a change of the file's format, write "
    "the cases again and review them: TORVIK_VERSION=VERSION tests/e2e/run_redirected.py "
    "build/torvik tests/e2e/redirected --update";

// Those of them that the editor wrote itself.
bool isEditorSave(const std::filesystem::path& file);

std::string fileBytes(const std::filesystem::path& file);

// Fresh tables, as the editor starts with them.
LevelTables freshTables();

template <typename Table>
void put(Table& table, std::size_t slot, float column, float row) {
  table.columns[slot] = column;
  table.rows[slot] = row;
}

}  // namespace torvik::testing
