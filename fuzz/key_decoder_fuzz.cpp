// Feeds arbitrary terminal input to the key decoder: every key that comes out must be one
// the editor's keyboard can give, every mouse report one on a real cell, and how the bytes
// are split across reads must not matter. A mouse report whole, before the input or after
// its pause, comes out as itself and never as keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace {

using torvik::ConsoleInput;
using torvik::terminal::KeyDecoder;

constexpr std::string_view kReport = "\x1b[<32;40;25M";
const torvik::MouseEvent kReportEvent{torvik::MouseButton::left, torvik::MouseAction::motion, 25,
                                      40};

bool isExtendedScanCode(unsigned char code) {
  return code == 3 || code == 15 || (code >= 16 && code <= 25) || (code >= 30 && code <= 38) ||
         (code >= 44 && code <= 50) || (code >= 59 && code <= 68) || (code >= 71 && code <= 73) ||
         code == 75 || code == 77 || (code >= 79 && code <= 83) || (code >= 84 && code <= 140);
}

bool isKeyText(const torvik::Text& key) {
  if (key.size() == 1) return static_cast<unsigned char>(key[0]) != 253;
  return key.size() == 2 && key[0] == '\0' &&
         isExtendedScanCode(static_cast<unsigned char>(key[1]));
}

bool isInput(const ConsoleInput& input) {
  if (!input.mouse) return isKeyText(input.key);
  return input.key.empty() && input.mouse->row >= 1 && input.mouse->column >= 1 &&
         input.mouse->row <= 65535 && input.mouse->column <= 65535;
}

void drain(KeyDecoder& decoder, std::vector<ConsoleInput>& inputs) {
  while (auto input = decoder.takeInput()) {
    if (!isInput(*input)) std::abort();
    inputs.push_back(*input);
  }
}

std::vector<ConsoleInput> decodeWhole(std::string_view bytes, KeyDecoder& decoder) {
  std::vector<ConsoleInput> inputs;
  decoder.feed(bytes);
  drain(decoder, inputs);
  decoder.expire();
  drain(decoder, inputs);
  return inputs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyDecoder whole(utf8);
  const std::vector<ConsoleInput> atOnce = decodeWhole(bytes, whole);

  KeyDecoder split(utf8);
  std::vector<ConsoleInput> byteByByte;
  for (char byte : bytes) {
    split.feed(std::string_view(&byte, 1));
    drain(split, byteByByte);
  }
  split.expire();
  drain(split, byteByByte);
  if (atOnce != byteByByte) std::abort();

  // After the pause, whatever came before, a report is the report alone.
  std::vector<ConsoleInput> afterPause;
  whole.feed(kReport);
  drain(whole, afterPause);
  if (afterPause != std::vector<ConsoleInput>{{{}, kReportEvent}}) std::abort();

  // Before the input, it leaves the rest as it was.
  KeyDecoder first(utf8);
  std::vector<ConsoleInput> withReport =
      decodeWhole(std::string(kReport) + std::string(bytes), first);
  if (withReport.empty() || withReport.front() != ConsoleInput{{}, kReportEvent}) std::abort();
  withReport.erase(withReport.begin());
  if (withReport != atOnce) std::abort();
  return 0;
}
