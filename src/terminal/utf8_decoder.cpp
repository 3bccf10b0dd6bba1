/*
 * Decodes the character at the front of a byte view. The lead byte gives the length and the top
 * bits; each later byte is checked against the range its place allows before it adds six bits. A
 * length of 0 means that more bytes are needed to decide.
 */
#include "terminal/utf8_decoder.hpp"

namespace torvik::terminal {

namespace {

struct Lead {
  std::size_t length = 0;
  char32_t bits = 0;
};

Lead leadOf(unsigned char byte) {
  if (byte < 0x80) return {1, byte};
  if (byte >= 0xc2 && byte <= 0xdf) return {2, byte & 0x1fu};
  if (byte >= 0xe0 && byte <= 0xef) return {3, byte & 0x0fu};
  if (byte >= 0xf0 && byte <= 0xf4) return {4, byte & 0x07u};
  return {};
}

// The second byte's range also rules out overlong forms, surrogates and values past the
// last code point.
bool continues(unsigned char lead, std::size_t index, unsigned char byte) {
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (index == 1 && lead == 0xe0) low = 0xa0;
  if (index == 1 && lead == 0xed) high = 0x9f;
  if (index == 1 && lead == 0xf0) low = 0x90;
  if (index == 1 && lead == 0xf4) high = 0x8f;
  return byte >= low && byte <= high;
}

}  // namespace

Utf8Character decodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const Lead start = leadOf(lead);
  if (start.length == 0) return {1, std::nullopt};
  char32_t character = start.bits;
  for (std::size_t i = 1; i < start.length; ++i) {
    // E2 82 ends here with length 0, since a third byte could still complete it.
    if (i >= bytes.size()) return {};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // The byte that breaks the sequence is not counted: E2 41 skips one byte and leaves 41 to
    // start afresh.
    if (!continues(lead, i, byte)) return {i, std::nullopt};
    character = (character << 6) | (byte & 0x3fu);
  }
  return {start.length, character};
}

}  // namespace torvik::terminal
