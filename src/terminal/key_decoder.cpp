#include "terminal/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "terminal/control_sequences.hpp"
#include "terminal/cp437_glyphs.hpp"
#include "terminal/mouse_report.hpp"
#include "terminal/utf8_decoder.hpp"

namespace torvik::terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kMouseReportIntroducer = "\x1b[<";
using control::kLongestSequence;

// What one key's bytes gave: `consumed` bytes, or 0 when more bytes may still finish the
// key; an empty `text` when they make no key. `overlong`: a sequence too long for any key,
// whose rest is to be skipped. `mouse`: the bytes were a mouse report.
struct Step {
  std::size_t consumed = 0;
  Text text;
  bool overlong = false;
  std::optional<MouseEvent> mouse = std::nullopt;
};

enum class Key : std::uint8_t {
  none,
  up,
  down,
  left,
  right,
  home,
  end,
  pageUp,
  pageDown,
  insert,
  del,
  shiftTab,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
};

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// PC scan codes by modifier: plain, shift, ctrl, alt; 0 where the combination gives no text.
struct ScanCodes {
  Key key;
  std::array<std::uint8_t, 4> codes;
};

constexpr std::array<ScanCodes, 23> kScanCodes = {{
    {Key::up, {72, 72, 0, 0}},        {Key::down, {80, 80, 0, 0}},
    {Key::left, {75, 75, 115, 0}},    {Key::right, {77, 77, 116, 0}},
    {Key::home, {71, 71, 119, 0}},    {Key::end, {79, 79, 117, 0}},
    {Key::pageUp, {73, 73, 132, 0}},  {Key::pageDown, {81, 81, 118, 0}},
    {Key::insert, {82, 82, 0, 0}},    {Key::del, {83, 83, 0, 0}},
    {Key::shiftTab, {15, 15, 0, 0}},  {Key::f1, {59, 84, 94, 104}},
    {Key::f2, {60, 85, 95, 105}},     {Key::f3, {61, 86, 96, 106}},
    {Key::f4, {62, 87, 97, 107}},     {Key::f5, {63, 88, 98, 108}},
    {Key::f6, {64, 89, 99, 109}},     {Key::f7, {65, 90, 100, 110}},
    {Key::f8, {66, 91, 101, 111}},    {Key::f9, {67, 92, 102, 112}},
    {Key::f10, {68, 93, 103, 113}},   {Key::f11, {133, 135, 137, 139}},
    {Key::f12, {134, 136, 138, 140}},
}};

// Keys named by the final byte of a CSI or SS3 sequence.
struct FinalKey {
  char final;
  Key key;
};

constexpr std::array<FinalKey, 11> kFinalKeys = {{
    {'A', Key::up},
    {'B', Key::down},
    {'C', Key::right},
    {'D', Key::left},
    {'H', Key::home},
    {'F', Key::end},
    {'Z', Key::shiftTab},
    {'P', Key::f1},
    {'Q', Key::f2},
    {'R', Key::f3},
    {'S', Key::f4},
}};

// Keys named by the number of a "CSI n ~" sequence, in the xterm, rxvt and Linux-console
// numberings; some numbers are shifted function keys there.
struct NumberKey {
  int number;
  Key key;
  bool shifted;
};

constexpr std::array<NumberKey, 28> kNumberKeys = {{
    {1, Key::home, false}, {2, Key::insert, false}, {3, Key::del, false},
    {4, Key::end, false},  {5, Key::pageUp, false}, {6, Key::pageDown, false},
    {7, Key::home, false}, {8, Key::end, false},    {11, Key::f1, false},
    {12, Key::f2, false},  {13, Key::f3, false},    {14, Key::f4, false},
    {15, Key::f5, false},  {17, Key::f6, false},    {18, Key::f7, false},
    {19, Key::f8, false},  {20, Key::f9, false},    {21, Key::f10, false},
    {23, Key::f11, false}, {24, Key::f12, false},   {25, Key::f3, true},
    {26, Key::f4, true},   {28, Key::f5, true},     {29, Key::f6, true},
    {31, Key::f7, true},   {32, Key::f8, true},     {33, Key::f9, true},
    {34, Key::f10, true},
}};

// The numeric keypad in application mode types its characters.
constexpr std::string_view kKeypadFinals = "MjklmnopqrstuvwxyX";
constexpr std::string_view kKeypadCharacters = "\r*+,-./0123456789=";

Text extendedKey(std::uint8_t scanCode) {
  if (scanCode == 0) return {};
  return Text{'\0', static_cast<char>(scanCode)};
}

Text keyText(Key key, Modifiers modifiers) {
  for (const ScanCodes& entry : kScanCodes) {
    if (entry.key != key) continue;
    if (modifiers.alt) return extendedKey(entry.codes[3]);
    if (modifiers.ctrl) return extendedKey(entry.codes[2]);
    if (modifiers.shift) return extendedKey(entry.codes[1]);
    return extendedKey(entry.codes[0]);
  }
  return {};
}

// xterm reports modifiers as 1 plus a bit set: 1 shift, 2 alt, 4 ctrl, 8 meta.
Modifiers modifiersOf(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  return {(bits & 1) != 0, (bits & 2) != 0 || (bits & 8) != 0, (bits & 4) != 0};
}

Text plainKey(unsigned char byte) {
  if (byte == 0) return Text{'\0', '\x03'};  // Ctrl+2, Ctrl+Space
  if (byte == 0x7f) return Text(1, '\b');    // Backspace
  return Text(1, static_cast<char>(byte));
}

// Only the keys that send control codes give them: a typed glyph whose code is one (an arrow
// that is Esc's 27, a face that is Ctrl+B's 2, the house that is 127) gives no text.
bool isControlCode(std::uint8_t code) noexcept {
  return code < 0x20 || code == 0x7f;
}

Text cp437Key(char32_t character) {
  const std::optional<std::uint8_t> code = unicodeToCp437(character);
  if (!code || *code == 253 || isControlCode(*code)) return {};
  return Text(1, static_cast<char>(*code));
}

// Parameters "n;m" of a sequence; nullopt when they are not plain numbers. An empty
// parameter is -1, the default.
std::optional<std::array<int, 2>> numbersOf(std::string_view parameters) {
  std::array<int, 2> numbers = {-1, -1};
  std::size_t index = 0;
  for (char c : parameters) {
    if (c == ';') {
      if (++index >= numbers.size()) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      const int soFar = numbers[index] < 0 ? 0 : numbers[index];
      if (soFar > 999) return std::nullopt;
      numbers[index] = soFar * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

Key finalKey(char final) {
  for (const FinalKey& entry : kFinalKeys) {
    if (entry.final == final) return entry.key;
  }
  return Key::none;
}

Text numberKey(int number, Modifiers modifiers) {
  for (const NumberKey& entry : kNumberKeys) {
    if (entry.number != number) continue;
    modifiers.shift = modifiers.shift || entry.shifted;
    return keyText(entry.key, modifiers);
  }
  return {};
}

Text csiKey(std::string_view parameters, char final) {
  const auto numbers = numbersOf(parameters);
  if (!numbers) return {};
  Modifiers modifiers = modifiersOf((*numbers)[1]);
  switch (final) {
    case '~':
      return numberKey((*numbers)[0], modifiers);
    case '$':  // rxvt: Shift
      modifiers.shift = true;
      return numberKey((*numbers)[0], modifiers);
    case '^':  // rxvt: Ctrl
      modifiers.ctrl = true;
      return numberKey((*numbers)[0], modifiers);
    case '@':  // rxvt: Ctrl+Shift
      modifiers.ctrl = modifiers.shift = true;
      return numberKey((*numbers)[0], modifiers);
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt: Shift with an arrow
      modifiers.shift = true;
      return keyText(finalKey(static_cast<char>(final - 'a' + 'A')), modifiers);
    default:
      return keyText(finalKey(final), modifiers);
  }
}

Text ss3Key(std::string_view parameters, char final) {
  const std::size_t keypad = kKeypadFinals.find(final);
  if (keypad != std::string_view::npos) return Text(1, kKeypadCharacters[keypad]);
  // Old terminals put the modifier alone, or after "1;".
  const std::size_t lastSeparator = parameters.rfind(';');
  const auto numbers =
      numbersOf(parameters.substr(lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1));
  if (!numbers) return {};
  Modifiers modifiers = modifiersOf((*numbers)[0]);
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with an arrow
    modifiers.ctrl = true;
    return keyText(finalKey(static_cast<char>(final - 'a' + 'A')), modifiers);
  }
  return keyText(finalKey(final), modifiers);
}

bool isFinal(char c) {
  return (c >= 0x40 && c <= 0x7e) || c == '$';
}
bool isSequenceByte(char c) {
  return c >= 0x20 && c <= 0x7e;
}

// `start` is the first byte after "ESC [ <". A terminal writes a report whole, so one still
// unfinished at the pause was only split on its way and is waited for.
Step parseMouseReport(std::string_view bytes, std::size_t start) {
  const MouseReportScan scan = scanMouseReport(bytes.substr(start));
  if (!scan.finished) return {};
  return {start + scan.length, {}, scan.overlong, scan.event};
}

// `start` is the first byte after "ESC [". A sequence begun is waited for however long its
// rest takes: a pause in it is the link's, not the user's.
Step parseCsi(std::string_view bytes, std::size_t start) {
  if (start < bytes.size() && bytes[start] == '<') return parseMouseReport(bytes, start + 1);
  if (start < bytes.size() && bytes[start] == '[') {  // Linux console: F1..F5
    if (start + 1 >= bytes.size()) return {};
    const char c = bytes[start + 1];
    if (!isSequenceByte(c)) return {start + 1, {}};
    if (c < 'A' || c > 'E') return {start + 2, {}};
    return {start + 2,
            keyText(static_cast<Key>(static_cast<int>(Key::f1) + (c - 'A')), modifiersOf(1))};
  }
  for (std::size_t i = start; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (isFinal(c)) return {i + 1, csiKey(bytes.substr(start, i - start), c)};
    if (!isSequenceByte(c)) return {i, {}};
    if (i - start >= kLongestSequence) return {i, {}, true};
  }
  return {};
}

// `start` is the first byte after "ESC O".
Step parseSs3(std::string_view bytes, std::size_t start) {
  for (std::size_t i = start; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c >= 0x40 && c <= 0x7e) return {i + 1, ss3Key(bytes.substr(start, i - start), c)};
    const bool parameter = (c >= '0' && c <= '9') || c == ';';
    if (!parameter) return {i, {}};
    if (i - start >= kLongestSequence) return {i, {}, true};
  }
  return {};
}

// DCS, OSC, APC, PM and SOS: strings, which give no key. One ends at ST, or BEL for OSC; a
// control byte or an Esc that begins something else breaks it off and is decoded on its own;
// past the bound it is noise, dropped, and what follows is decoded as keys.
bool beginsString(char c) {
  return c == 'P' || c == ']' || c == '_' || c == '^' || c == 'X';
}

// `start` is the first byte after "ESC" and the string's introducer.
Step parseString(std::string_view bytes, std::size_t start) {
  for (std::size_t i = start; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\a') return {i + 1, {}};
    if (c == kEsc) {  // ST, or a new sequence; an Esc before another begins nothing
      if (i + 1 == bytes.size()) return {};
      if (bytes[i + 1] == '\\') return {i + 2, {}};
      return {bytes[i + 1] == kEsc ? i + 1 : i, {}};
    }
    if (c < 0x20 || i - start >= kLongestSequence) return {i, {}};
  }
  return {};
}

// Alt means nothing here: an Esc that does not begin a sequence is the Esc key, and the bytes
// after it are decoded on their own, a second Esc and the sequence it may begin included.
Step parseEscape(std::string_view bytes, bool atPause) {
  if (bytes.size() == 1) return atPause ? Step{1, Text(1, kEsc)} : Step{};
  const char second = bytes[1];
  if (second == '[') return parseCsi(bytes, 2);
  if (second == 'O') return parseSs3(bytes, 2);
  if (beginsString(second)) return parseString(bytes, 2);
  return {1, Text(1, kEsc)};
}

// A character cut short waits for its rest: the next byte finishes it, or shows it broken.
Step parseUtf8(std::string_view bytes) {
  const Utf8Character decoded = decodeUtf8(bytes);
  if (decoded.length == 0) return {};
  if (!decoded.codePoint) return {decoded.length, {}};
  return {decoded.length, cp437Key(*decoded.codePoint)};
}

Step parseKey(std::string_view bytes, bool atPause, bool utf8) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == kEsc) return parseEscape(bytes, atPause);
  if (first < 0x80) return {1, plainKey(first)};
  if (utf8) return parseUtf8(bytes);
  return {1, cp437Key(first)};  // Latin-1
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  pending_.append(bytes);
  if (resumeCutReport()) decode(false);
}

std::optional<Text> KeyDecoder::takeKey() {
  while (!inputs_.empty()) {
    ConsoleInput input = std::move(inputs_.front());
    inputs_.pop_front();
    if (!input.mouse) return std::move(input.key);
  }
  return std::nullopt;
}

std::optional<ConsoleInput> KeyDecoder::takeInput() {
  if (inputs_.empty()) return std::nullopt;
  ConsoleInput input = std::move(inputs_.front());
  inputs_.pop_front();
  return input;
}

bool KeyDecoder::holdsKey(const Text& key) const noexcept {
  return std::any_of(inputs_.begin(), inputs_.end(), [&key](const ConsoleInput& input) {
    return !input.mouse && input.key == key;
  });
}

void KeyDecoder::expire() {
  if (!awaitsPause()) return;
  escapeCutByPause_ = pending_ == "\x1b";
  decode(true);
}

// The pause settled a lone Esc just before the rest of a mouse report came: the rest is that
// report's, and not keys. Returns false while too few bytes came to tell.
bool KeyDecoder::resumeCutReport() {
  if (!escapeCutByPause_) return true;
  const std::string_view tail = kMouseReportIntroducer.substr(1);
  if (tail.starts_with(pending_)) return false;
  if (std::string_view(pending_).starts_with(tail)) pending_.insert(0, 1, kEsc);
  escapeCutByPause_ = false;
  return true;
}

void KeyDecoder::decode(bool atPause) {
  std::size_t position = 0;
  while (position < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(position);
    if (skippingSequence_) {
      position += skipSequenceRest(rest);
      continue;
    }
    const Step step = parseKey(rest, atPause, utf8_);
    if (step.consumed == 0) break;
    if (step.mouse) inputs_.push_back({{}, step.mouse});
    if (!step.text.empty()) inputs_.push_back({step.text, std::nullopt});
    skippingSequence_ = step.overlong;
    position += step.consumed;
  }
  pending_.erase(0, position);
}

// Drops the rest of an overlong sequence, up to and including its final byte.
std::size_t KeyDecoder::skipSequenceRest(std::string_view bytes) noexcept {
  std::size_t skipped = 0;
  while (skipped < bytes.size() && bytes[skipped] >= 0x20 && bytes[skipped] <= 0x3f) ++skipped;
  if (skipped == bytes.size()) return skipped;
  if (bytes[skipped] >= 0x40 && bytes[skipped] <= 0x7e) ++skipped;
  skippingSequence_ = false;
  return skipped;
}

}  // namespace torvik::terminal
