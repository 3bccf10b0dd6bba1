/*
 * Words a FatalError in two forms and delivers both. The report line goes to the console first,
 * followed by a wait for a key when the console is interactive; the plain words, which contain
 * that same line in parentheses, go out as the error line afterwards.
 */
#include "runtime/fatal_report.hpp"

#include <cstdint>
#include <cstring>
#include <optional>

#include "runtime/error_table.hpp"

namespace torvik {

namespace {

// Padded with two spaces to eight characters, so three spaces stand before "at address" in the
// report line.
constexpr std::string_view kModuleName = "TORVIK  ";

void appendHex4(std::string& out, std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  // Starting at the top four bits puts the high digit first and keeps leading zeros: 0x0011 gives
  // "0011".
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += kDigits[static_cast<std::size_t>((value >> shift) & 0xF)];
  }
}

std::string_view activityWords(Activity activity) {
  switch (activity) {
    case Activity::starting:
      return "cannot start";
    case Activity::loading:
      return "cannot load";
    case Activity::saving:
      return "cannot save";
    case Activity::keepingPrevious:
      return "cannot keep the previous level in";
    case Activity::editing:
      return "cannot edit";
    case Activity::journaling:
      return "cannot keep a journal of";
    case Activity::keepingUnsaved:
      return "tried to keep the unsaved level in";
    case Activity::recovering:
      return "cannot recover";
    case Activity::removing:
      return "cannot remove";
    case Activity::readingInput:
      return "cannot read";
    case Activity::writingOutput:
      return "cannot write";
    case Activity::drawing:
      return "cannot draw on the terminal";
    // With no default label, a compiler that checks switches over enums can point out an activity
    // that has no words yet.
    case Activity::unknown:
      break;
  }
  return "stopped";
}

}  // namespace

std::string failedActivity(const FatalError& failure) {
  std::string words{activityWords(failure.activity())};
  if (!failure.file().empty()) words += " " + failure.file();
  return words;
}

std::string failureReason(const FatalError& failure) {
  // strerror's text may be overwritten by a later call, so it is copied into the returned string
  // at once.
  if (failure.systemError() != 0) return std::strerror(failure.systemError());
  if (!failure.reason().empty()) return failure.reason();
  return std::string(ownReason(failure.number()));
}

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

std::string plainWords(const FatalError& failure) {
  std::string words{kProgramName};
  words += ": ";
  words += failedActivity(failure);
  // Without a reason the colon goes too, as in "torvik: stopped (Illegal function call in module
  // ...)".
  if (const std::string reason = failureReason(failure); !reason.empty()) words += ": " + reason;
  words += " (" + reportLine(failure) + ")";
  return words;
}

void reportFatalError(Console& console, const FatalError& failure) {
  const std::string line = reportLine(failure);
  // Holds a copy of the signal's exception past its handler, so that it can be thrown after the
  // error line is written.
  std::optional<EndedBySignal> ended;
  try {
    console.writeReport("\r\n" + line + "\r\n");
    if (console.isInteractive()) {
      console.writeReport("\r\nHit any key to return to system");
      console.waitForAnyKey();
      console.writeReport("\r\n");
    }
  } catch (const EndedBySignal& signal) {
    ended = signal;  // a signal ended the wait for a key, and the terminal is back
  } catch (...) {
    // The screen or standard output failed while reporting; the console is still given back,
    // and standard error gets the words all the same.
  }
  // Stands after the try block so that it runs whether the report was completed, failed or was cut
  // short by a signal.
  console.writeErrorLine(plainWords(failure));
  if (ended) throw *ended;
}

}  // namespace torvik
