#pragma once

#include <cstdint>
#include <exception>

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
inline constexpr FailurePlace loadOpen{0x0004, 0x0001};
inline constexpr FailurePlace loadRead{0x0004, 0x0002};
inline constexpr FailurePlace saveOpen{0x0004, 0x0011};
inline constexpr FailurePlace saveCreate{0x0004, 0x0012};
inline constexpr FailurePlace saveWrite{0x0004, 0x0013};
inline constexpr FailurePlace saveClose{0x0004, 0x0014};
inline constexpr FailurePlace standardInput{0x0005, 0x0001};
inline constexpr FailurePlace standardOutput{0x0005, 0x0002};
inline constexpr FailurePlace terminalOutput{0x0006, 0x0001};
}  // namespace place

// The one exception type that carries a failure to the report.
class FatalError : public std::exception {
 public:
  FatalError(int number, FailurePlace where) noexcept : number_(number), place_(where) {}
  int number() const noexcept { return number_; }
  FailurePlace place() const noexcept { return place_; }
  const char* what() const noexcept override;

 private:
  int number_;
  FailurePlace place_;
};

[[noreturn]] void fail(int number, FailurePlace where);

// Thrown when redirected standard input runs out: an ordinary end, not a failure.
class InputEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "end of standard input"; }
};

}  // namespace torvik
