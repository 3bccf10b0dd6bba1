#include "terminal/terminal_profile.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace torvik::terminal {

namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view effectiveLocale(const TerminalEnvironment& environment) {
  if (!environment.lcAll.empty()) return environment.lcAll;
  if (!environment.lcCtype.empty()) return environment.lcCtype;
  return environment.lang;
}

bool namesUtf8(std::string_view locale) {
  const std::string lower = lowerCase(locale);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

bool saysTrueColour(std::string_view colorTerm) {
  const std::string lower = lowerCase(colorTerm);
  return lower == "truecolor" || lower == "24bit";
}

// Terminals whose descriptions promise only eight colours still brighten with bold; the
// families below are known to take the separate bright numbers as well.
bool hasSixteenColours(const TerminalEnvironment& environment) {
  if (!environment.colorTerm.empty()) return true;
  const std::string term = lowerCase(environment.term);
  constexpr std::array<std::string_view, 4> kColourMarks = {"256color", "16color", "direct",
                                                            "truecolor"};
  for (std::string_view mark : kColourMarks) {
    if (term.find(mark) != std::string::npos) return true;
  }
  constexpr std::array<std::string_view, 7> kFamilies = {"xterm", "rxvt", "tmux",   "alacritty",
                                                         "kitty", "foot", "wezterm"};
  for (std::string_view family : kFamilies) {
    if (term.starts_with(family)) return true;
  }
  return false;
}

ColourMode colourMode(const TerminalEnvironment& environment) {
  if (!environment.noColor.empty()) return ColourMode::none;
  if (saysTrueColour(environment.colorTerm)) return ColourMode::trueColour;
  if (lowerCase(environment.term).ends_with("-256color")) return ColourMode::cube256;
  if (environment.terminfo.colours >= 256) return ColourMode::cube256;
  return hasSixteenColours(environment) ? ColourMode::sixteen : ColourMode::eight;
}

// The motions and erases beyond a VT100's, and the wrap rules, only where the terminfo entry
// promises them: a terminal without an entry here gets a picture a VT100 shows right. REP is
// left to what the terminal shows it does.
void describeVocabulary(const TerminfoEntry& entry, TerminalProfile& profile) {
  profile.erasesInBackground = entry.backColourErase;
  profile.eraseCharacters = entry.eraseCharacters;
  profile.columnAddress = entry.columnAddress;
  profile.rowAddress = entry.rowAddress;
  profile.wrapsAfterLastColumn = entry.autoMargins && entry.newlineGlitch;
  profile.repeats = Repetition::none;
}

// Secondary device attributes name the terminal by their first number, and its version by
// the second.
constexpr int kXterm = 41;
constexpr int kGnuScreen = 83;
constexpr int kTmux = 84;
// PuTTY and pterm answer as a VT100 of xterm's patch 136, whatever their own version.
constexpr int kVt100 = 0;
constexpr int kPuttyVersion = 136;

bool namedColoursOnly(ColourMode mode) {
  return mode == ColourMode::eight || mode == ColourMode::sixteen;
}

// screen has no colours beyond the cube.
ColourMode screenColours(const TerminalProfile& profile) {
  const bool cube =
      profile.colours == ColourMode::cube256 || profile.colours == ColourMode::trueColour;
  return profile.screenEntry && cube ? ColourMode::cube256 : ColourMode::sixteen;
}

}  // namespace

TerminalKind terminalKindOf(std::span<const int> attributes) noexcept {
  if (attributes.empty()) return TerminalKind::unknown;
  if (attributes[0] == kVt100 && attributes.size() > 1 && attributes[1] == kPuttyVersion)
    return TerminalKind::xterm;
  switch (attributes[0]) {
    case kXterm:
      return TerminalKind::xterm;
    case kGnuScreen:
      return TerminalKind::gnuScreen;
    case kTmux:
      return TerminalKind::tmux;
    default:
      return TerminalKind::unknown;
  }
}

TerminalProfile identifiedProfile(TerminalProfile profile, TerminalKind kind) {
  switch (kind) {
    case TerminalKind::xterm:
      // xterm has had the 256 colours for decades, whatever TERM says, and so has pterm; on
      // their 16, brown comes out as SGR 33, which most palettes show as a dark yellow.
      if (namedColoursOnly(profile.colours)) profile.colours = ColourMode::cube256;
      break;
    case TerminalKind::gnuScreen:
      // screen shows its 16 colours right, and erases in the default colours. Under its own
      // 256-colour entry it passes the cube on to a terminal that has it; under another
      // TERM it may turn the cube's entries into other colours (the brown 130 into red).
      if (profile.colours != ColourMode::none) profile.colours = screenColours(profile);
      profile.erasesInBackground = false;
      break;
    case TerminalKind::tmux:
      // tmux takes the 256 colours whatever it runs in and brings them down to what its own
      // terminal has; it erases in the current colour though its terminfo entry has no bce.
      if (namedColoursOnly(profile.colours)) profile.colours = ColourMode::cube256;
      profile.erasesInBackground = true;
      profile.eraseCharacters = true;
      profile.columnAddress = true;
      profile.rowAddress = true;
      break;
    case TerminalKind::unknown:
      break;
  }
  return profile;
}

TerminalProfile describeTerminal(const TerminalEnvironment& environment) {
  TerminalProfile profile;
  profile.placesCursor = !environment.term.empty() && environment.term != "dumb";
  profile.utf8 = namesUtf8(effectiveLocale(environment));
  profile.colours = colourMode(environment);
  profile.screenEntry = lowerCase(environment.term).starts_with("screen");
  describeVocabulary(environment.terminfo, profile);
  return profile;
}

}  // namespace torvik::terminal
