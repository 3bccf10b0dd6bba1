// Feeds arbitrary terminal input to the key decoder: every key that comes out must be one
// the editor's keyboard can give, and how the bytes are split across reads must not matter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace {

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

std::vector<torvik::Text> drain(torvik::terminal::KeyDecoder& decoder) {
  std::vector<torvik::Text> keys;
  while (auto key = decoder.takeKey()) {
    if (!isKeyText(*key)) std::abort();
    keys.push_back(*key);
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  torvik::terminal::KeyDecoder whole(utf8);
  whole.feed(bytes);
  std::vector<torvik::Text> keysAtOnce = drain(whole);
  whole.expire();
  for (auto& key : drain(whole)) keysAtOnce.push_back(key);

  torvik::terminal::KeyDecoder split(utf8);
  std::vector<torvik::Text> keysByteByByte;
  for (char byte : bytes) {
    split.feed(std::string_view(&byte, 1));
    for (auto& key : drain(split)) keysByteByByte.push_back(key);
  }
  split.expire();
  for (auto& key : drain(split)) keysByteByByte.push_back(key);

  if (keysAtOnce != keysByteByByte) std::abort();
  return 0;
}
