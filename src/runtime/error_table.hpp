#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvik {

// The error numbers that the editor can reach.
namespace error {
inline constexpr int illegalFunctionCall = 5;
inline constexpr int overflow = 6;
inline constexpr int outOfMemory = 7;
inline constexpr int typeMismatch = 13;
inline constexpr int fileNotFound = 53;
inline constexpr int deviceIoError = 57;
inline constexpr int diskFull = 61;
inline constexpr int inputPastEndOfFile = 62;
inline constexpr int tooManyFiles = 67;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int diskNotReady = 71;
inline constexpr int diskMediaError = 72;
inline constexpr int pathFileAccessError = 75;
inline constexpr int pathNotFound = 76;
}  // namespace error

// The message of an error number; "Unprintable error" for a number without an entry.
std::string_view errorMessage(int number);

// Why a failure of that number happened, in plain words, for when the system gave no reason
// of its own; empty where the number alone says too little.
std::string_view ownReason(int number);

// Why a load of `count` values ends in Input past end of file.
std::string fewerValuesThan(std::size_t count);

// The words of what a start finds of the edits of editors that ended without saving. The
// level file is named as the user gave it, a time as "2026-12-21 04:31:00 UTC".
namespace notice {
// "the edits of an editor of level.map that ended without saving, as they stood at TIME"
std::string editsLeftBehind(std::string_view levelFile, std::string_view time);
// "; `torvik --recover` goes on with them", naming the file when it is not level.map
std::string recoverHint(std::string_view levelFile, std::string_view defaultFile);
// Why --recover finds nothing to go on with.
std::string nothingToRecover();
// "the recovered edits stay in PATH"
std::string recoveredEditsStay(std::string_view path);
// "JOURNAL held no whole record and was removed"
std::string noWholeRecord(std::string_view journal);
}  // namespace notice

}  // namespace torvik
