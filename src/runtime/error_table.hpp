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

}  // namespace torvik
