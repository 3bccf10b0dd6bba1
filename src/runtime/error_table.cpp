/*
 * Turns error numbers into the words that reports print, and composes the sentences about edits
 * left by editors that ended without saving. Both lookups share one search over a constant table,
 * so a number's message and its fallback reason stay in one row. The views they return point at
 * string literals and stay valid for the whole run, while the composed sentences are new strings.
 */
#include "runtime/error_table.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace torvik {

namespace {

struct ErrorEntry {
  int number;
  std::string_view message;
  std::string_view ownReason;  // for a failure that the system gave no reason for
};

// The size is spelled out: a row too many does not compile, but a size raised without a row adds
// an empty entry for number 0.
constexpr std::array<ErrorEntry, 15> kErrorTable{{
    {error::illegalFunctionCall, "Illegal function call", ""},
    {error::overflow, "Overflow", "a value is too large for a single-precision number"},
    {error::outOfMemory, "Out of memory", ""},
    {error::typeMismatch, "Type mismatch", "a value does not fit its type mark"},
    {error::fileNotFound, "File not found", ""},
    {error::deviceIoError, "Device I/O error", ""},
    {error::diskFull, "Disk full", "the disk took fewer bytes than were written"},
    {error::inputPastEndOfFile, "Input past end of file", ""},
    {error::tooManyFiles, "Too many files", ""},
    {error::deviceUnavailable, "Device unavailable", ""},
    {error::permissionDenied, "Permission denied", "another program holds it locked"},
    {error::diskNotReady, "Disk not ready", ""},
    {error::diskMediaError, "Disk-media error", ""},
    {error::pathFileAccessError, "Path/File access error", ""},
    {error::pathNotFound, "Path not found", "its directory does not exist"},
}};

// Callers must check for nullptr, the result for a number without a row.
const ErrorEntry* entryOf(int number) {
  for (const ErrorEntry& entry : kErrorTable) {
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string_view errorMessage(int number) {
  const ErrorEntry* entry = entryOf(number);
  return entry == nullptr ? "Unprintable error" : entry->message;
}

std::string_view ownReason(int number) {
  const ErrorEntry* entry = entryOf(number);
  return entry == nullptr ? "" : entry->ownReason;
}

std::string fewerValuesThan(std::size_t count) {
  return "it holds fewer than " + std::to_string(count) + " values";
}

namespace notice {

std::string editsLeftBehind(std::string_view levelFile, std::string_view time) {
  return "the edits of an editor of " + std::string(levelFile) +
         " that ended without saving, as they stood at " + std::string(time);
}

namespace {

bool safeInShell(char byte) {
  // isalnum is undefined for negative values, which a plain char may hold for the bytes of a UTF-8
  // name.
  const auto code = static_cast<unsigned char>(byte);
  return std::isalnum(code) != 0 || code >= 0x80 ||
         std::string_view("_./+,:@%=-").find(byte) != std::string_view::npos;
}

// `file` as one word of a shell's command line, and never an option.
std::string shellWord(std::string_view file) {
  // The "-- " stays outside the quotes, since the shell strips quotes and the program would still
  // see a leading dash.
  std::string word = file.starts_with('-') ? "-- " : "";
  // all_of is true of an empty range, so the empty name is tested apart and comes out as ''
  // instead of vanishing.
  if (!file.empty() && std::all_of(file.begin(), file.end(), safeInShell)) {
    return word.append(file);
  }
  word += '\'';
  for (const char byte : file) {
    if (byte == '\'') {
      // Nothing can be escaped inside single quotes, so this closes them, adds an escaped quote
      // and opens them again: it's becomes 'it'\''s'.
      word += "'\\''";
    } else {
      word += byte;
    }
  }
  return word += '\'';
}

}  // namespace

std::string recoverHint(std::string_view levelFile, std::string_view defaultFile) {
  std::string command = "torvik --recover";
  // The names are compared as text, so ./level.map is spelled out even when the default is
  // level.map.
  if (levelFile != defaultFile) command.append(" ").append(shellWord(levelFile));
  return "; `" + command + "` goes on with them";
}

std::string nothingToRecover() {
  return "no edits of an editor that ended without saving are left of it";
}

std::string recoveredEditsStay(std::string_view path) {
  return "the recovered edits stay in " + std::string(path);
}

std::string noWholeRecord(std::string_view journal) {
  return std::string(journal) + " held no whole record and was removed";
}

}  // namespace notice

}  // namespace torvik
