#include "runtime/fatal_report.hpp"

#include <array>
#include <cstdint>

#include "runtime/error_table.hpp"

namespace torvik {

namespace {

constexpr std::string_view kModuleName = "TORVIK  ";

void appendHex4(std::string& out, std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += kDigits[static_cast<std::size_t>((value >> shift) & 0xF)];
  }
}

}  // namespace

std::string reportLine(const FatalError& failure) {
  std::string line{errorMessage(failure.number())};
  line += " in module ";
  line += kModuleName;
  line += " at address ";
  appendHex4(line, failure.place().segment);
  line += ':';
  appendHex4(line, failure.place().offset);
  return line;
}

void reportFatalError(Console& console, const FatalError& failure) noexcept {
  const std::string line = reportLine(failure);
  try {
    console.writeReport("\r\n" + line + "\r\n");
    if (console.isInteractive()) {
      console.writeReport("\r\nHit any key to return to system");
      console.waitForAnyKey();
      console.writeReport("\r\n");
    }
  } catch (...) {
    // The screen or standard output failed while reporting; the console is still given back
    // below, and the report goes to standard error where there is one.
  }
  console.restoreConsole();
  console.echoAfterRestore(line + "\n");
}

}  // namespace torvik
