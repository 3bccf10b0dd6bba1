#pragma once

#include <csignal>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace torvik {

// Where a failure was raised: two 16-bit numbers that tell the call sites apart, shown
// as "SSSS:OOOO" in the report. The first names the subsystem, the second the site.
struct FailurePlace {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const FailurePlace&, const FailurePlace&) = default;
};

// The failure places of the whole program, kept together so that no two sites share one.
namespace place {
inline constexpr FailurePlace locate{0x0002, 0x0003};
inline constexpr FailurePlace setColor{0x0002, 0x0004};
inline constexpr FailurePlace setWidth40{0x0002, 0x0005};
inline constexpr FailurePlace parseNumber{0x0002, 0x0010};
inline constexpr FailurePlace readNumber{0x0002, 0x0011};
inline constexpr FailurePlace levelDirectory{0x0004, 0x0010};
inline constexpr FailurePlace loadOpen{0x0004, 0x0001};
inline constexpr FailurePlace loadRead{0x0004, 0x0002};
inline constexpr FailurePlace saveOpen{0x0004, 0x0011};
inline constexpr FailurePlace saveCreate{0x0004, 0x0012};
inline constexpr FailurePlace saveWrite{0x0004, 0x0013};
inline constexpr FailurePlace saveClose{0x0004, 0x0014};
inline constexpr FailurePlace saveLookup{0x0004, 0x0015};
inline constexpr FailurePlace editLock{0x0004, 0x0016};
inline constexpr FailurePlace journalWrite{0x0004, 0x0017};
inline constexpr FailurePlace recoverLookup{0x0004, 0x0020};
inline constexpr FailurePlace standardInput{0x0005, 0x0001};
inline constexpr FailurePlace standardOutput{0x0005, 0x0002};
inline constexpr FailurePlace standardError{0x0005, 0x0003};
inline constexpr FailurePlace terminalOutput{0x0006, 0x0001};
}  // namespace place

// What the program was doing when it failed: the first words of the failure in plain words.
enum class Activity {
  unknown,
  starting,
  loading,
  saving,
  keepingPrevious,
  editing,
  journaling,
  keepingUnsaved,  // trying one of the places where a rescue may go
  recovering,
  removing,
  readingInput,
  writingOutput,
  drawing
};

// The one exception type that carries a failure to the report: the error number and place
// of the report, and what the plain words on standard error say beside it.
class FatalError : public std::exception {
 public:
  FatalError(int number, FailurePlace where, int systemError = 0) noexcept
      : number_(number), place_(where), systemError_(systemError) {}
  int number() const noexcept { return number_; }
  FailurePlace place() const noexcept { return place_; }
  // The errno of the failing system call; 0 when the system gave no reason.
  int systemError() const noexcept { return systemError_; }
  Activity activity() const noexcept { return activity_; }
  // The file or stream the program was working on; empty when none.
  const std::string& file() const noexcept { return file_; }
  // Why, in the program's own words, for a failure that has no system error.
  const std::string& reason() const noexcept { return reason_; }
  const char* what() const noexcept override;

  // Names what the program was doing and on which file, unless a deeper level already did.
  FatalError& during(Activity activity, std::string_view file = {});
  FatalError& because(std::string reason);

 private:
  int number_;
  FailurePlace place_;
  int systemError_;
  Activity activity_ = Activity::unknown;
  std::string file_;
  std::string reason_;
};

[[noreturn]] void fail(int number, FailurePlace where, int systemError = 0);

// Thrown by a device whose keys run out, as a test's scripted keys do: an ordinary end, not a
// failure. Redirected input ends without it (Console::inputEnded).
class InputEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "end of standard input"; }
};

// Thrown when a signal from another process ends the editor, once the terminal is given back.
class EndedBySignal : public std::exception {
 public:
  explicit EndedBySignal(int signal) noexcept : signal_(signal) {}
  int signal() const noexcept { return signal_; }
  // Whether the level held is to be rescued: for the signals that end an editor on purpose.
  bool rescues() const noexcept {
    return signal_ == SIGHUP || signal_ == SIGTERM || signal_ == SIGINT || signal_ == SIGQUIT;
  }
  const char* what() const noexcept override { return "ended by a signal"; }

 private:
  int signal_;
};

}  // namespace torvik
