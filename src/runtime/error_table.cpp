#include "runtime/error_table.hpp"

#include <array>
#include <utility>

namespace torvik {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 14> kErrorTable{{
    {error::illegalFunctionCall, "Illegal function call"},
    {error::overflow, "Overflow"},
    {error::typeMismatch, "Type mismatch"},
    {error::fileNotFound, "File not found"},
    {error::deviceIoError, "Device I/O error"},
    {error::diskFull, "Disk full"},
    {error::inputPastEndOfFile, "Input past end of file"},
    {error::tooManyFiles, "Too many files"},
    {error::deviceUnavailable, "Device unavailable"},
    {error::permissionDenied, "Permission denied"},
    {error::diskNotReady, "Disk not ready"},
    {error::diskMediaError, "Disk-media error"},
    {error::pathFileAccessError, "Path/File access error"},
    {error::pathNotFound, "Path not found"},
}};

}  // namespace

std::string_view errorMessage(int number) {
  for (const auto& [entry, message] : kErrorTable) {
    if (entry == number) return message;
  }
  return "Unprintable error";
}

}  // namespace torvik
