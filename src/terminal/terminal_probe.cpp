#include "terminal/terminal_probe.hpp"

#include <utility>
#include <vector>

#include "terminal/control_sequences.hpp"

namespace torvik::terminal {

namespace {

using namespace std::chrono_literals;

// A terminal that has not answered by then answers nothing: a cursor report is a key again.
// Long enough for a slow link; the picture does not wait for the answers meanwhile.
constexpr auto kAnswerTime = 2s;

// U+00E9 as UTF-8: one cell where the terminal takes UTF-8, two printable ones (a Latin-1
// terminal's "Ã©") where it does not.
constexpr std::string_view kTwoByteGlyph = "\xc3\xa9";
constexpr int kCursorReports = 3;

std::string hexOf(std::string_view text) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> textOfHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    text += static_cast<char>(high * 16 + low);
  }
  return text;
}

// Each glyph is written at the start of row 1, and the cursor's column after it tells what
// the terminal did with it.
std::string questions() {
  const std::string_view report = control::kCursorPositionQuestion;
  const std::string repeatTwice = control::counted(2, control::kRepeat);
  std::string out(control::kHome);
  out.append(kTwoByteGlyph).append(report);              // UTF-8: column 2
  out.append("\rx").append(repeatTwice).append(report);  // REP of one byte: column 4
  out.append("\r").append(kTwoByteGlyph).append(repeatTwice).append(report);  // of two: 4
  out += control::kSecondaryAttributesQuestion;
  out += control::kTerminfoQuestion;
  out += hexOf("colors");
  out += control::kStringEnd;
  out += control::kPrimaryAttributesQuestion;  // every terminal answers this one, and last
  return out;
}

}  // namespace

TerminalProbe::TerminalProbe(const TerminalProfile& assumed) noexcept : profile_(assumed) {}

std::string TerminalProbe::start(Clock::time_point now) {
  started_ = true;
  giveUpAt_ = now + kAnswerTime;
  splitter_.awaitCursorReports(kCursorReports);
  // Until the terminal shows them: no UTF-8, no DEC set, no REP; and where no erase is known
  // to fill with colour, no background, which would go out cell by cell.
  profile_.utf8 = false;
  profile_.lineDrawing = false;
  profile_.repeats = Repetition::none;
  profile_.backgroundDeferred = !profile_.erasesInBackground;
  return questions();
}

bool TerminalProbe::feed(std::string_view bytes, std::string& keys) {
  std::vector<TerminalAnswer> answers;
  splitter_.feed(bytes, keys, answers);
  bool changed = false;
  for (const TerminalAnswer& answer : answers) changed = take(answer) || changed;
  return changed;
}

void TerminalProbe::expire(Clock::time_point now) {
  if (started_ && !settled_ && now >= giveUpAt_) {
    // A terminal this slow or silent keeps the background its picture has had all along:
    // drawn again on another, it would change under the user's eyes.
    settled_ = true;
    splitter_.awaitCursorReports(0);
  }
}

std::optional<TerminalProbe::Clock::time_point> TerminalProbe::deadline() const noexcept {
  if (started_ && !settled_) return giveUpAt_;
  return std::nullopt;
}

bool TerminalProbe::take(const TerminalAnswer& answer) {
  using Kind = TerminalAnswer::Kind;
  switch (answer.kind) {
    case Kind::cursorPosition:
      return takeCursorReport(answer.numbers[1]);
    case Kind::secondaryAttributes:
      return takeTerminalIdentity(answer.numbers);
    case Kind::capability:
      return takeCapability(answer.text);
    case Kind::primaryAttributes:
      if (settled_) return false;  // too late to change the background
      settled_ = true;
      splitter_.awaitCursorReports(0);  // every report asked for before has come
      return std::exchange(profile_.backgroundDeferred, false);
  }
  return false;
}

bool TerminalProbe::takeCursorReport(int column) {
  const TerminalProfile before = profile_;
  switch (++cursorReportsSeen_) {
    case 1:
      if (column == 2) profile_.utf8 = true;
      profile_.lineDrawing = column == 3;
      break;
    case 2:
      if (column == 4 && profile_.repeats == Repetition::none) {
        profile_.repeats = Repetition::singleByte;
      }
      break;
    case 3:
      if (column == 4 && profile_.utf8 && profile_.repeats == Repetition::singleByte) {
        profile_.repeats = Repetition::any;
      }
      break;
    default:
      break;
  }
  return before.utf8 != profile_.utf8 || before.lineDrawing != profile_.lineDrawing ||
         before.repeats != profile_.repeats;
}

bool TerminalProbe::takeTerminalIdentity(const std::vector<int>& attributes) {
  const TerminalProfile before = profile_;
  kind_ = terminalKindOf(attributes);
  profile_ = identifiedProfile(profile_, kind_);
  return before.colours != profile_.colours ||
         before.erasesInBackground != profile_.erasesInBackground ||
         before.eraseCharacters != profile_.eraseCharacters ||
         before.columnAddress != profile_.columnAddress || before.rowAddress != profile_.rowAddress;
}

bool TerminalProbe::takeCapability(std::string_view hexText) {
  const std::size_t equals = hexText.find('=');
  if (equals == std::string_view::npos) return false;
  const std::optional<std::string> name = textOfHex(hexText.substr(0, equals));
  const std::optional<std::string> value = textOfHex(hexText.substr(equals + 1));
  if (!name || !value || *name != "colors") return false;
  int colours = 0;
  for (const char digit : *value) {
    if (digit < '0' || digit > '9' || colours > 1'000'000) return false;
    colours = colours * 10 + (digit - '0');
  }
  const bool fewer =
      profile_.colours == ColourMode::eight || profile_.colours == ColourMode::sixteen;
  if (colours < 256 || !fewer) return false;
  profile_.colours = ColourMode::cube256;
  return true;
}

}  // namespace torvik::terminal
