#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "levelfile/level_tables.hpp"

namespace torvik::testing {

// Every level file kept in the project: the editor's test cases and the fuzz corpus.
std::vector<std::filesystem::path> projectLevelFiles();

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
