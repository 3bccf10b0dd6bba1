#pragma once

namespace torvik::platform {

// The steps of a file operation whose failures are told apart.
enum class FileStep {
  openForReading,  // "level.map" for a load
  openExisting,    // the old "level.map" for a save
  createFile,      // the new file that a save writes
  transfer,        // reading, writing, truncating, syncing, closing, renaming
};

// The error number for a failed system call of `step` that set errno to `systemError`. A
// missing directory behind ENOENT is the caller's to find: only it knows which one to test.
int fileErrorNumber(FileStep step, int systemError) noexcept;

// Whether a failure to create a file says that the directory takes no new entry, so that a
// writable old file is the only way left to save.
bool refusesNewEntry(int systemError) noexcept;

}  // namespace torvik::platform
