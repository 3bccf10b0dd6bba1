/*
 * Reads a PSF console font of version 1 or 2, gzip-packed or not, into glyph bitmaps and a map
 * from characters to glyph numbers. parse unpacks if needed, takes the dimensions from the header,
 * checks them against the bytes present, and only then copies the bitmaps and reads the character
 * table. glyphFor then finds a glyph, and lit reads single pixels of it.
 */
#include "mapper/psf_font.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>

#include "terminal/cp437_glyphs.hpp"
#include "terminal/utf8_decoder.hpp"

namespace torvik::mapper {

namespace {

// Goes from the last byte down, so the bytes 10 02 give 0x0210. The caller makes sure that `count`
// bytes are there.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i-- > 0;) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

// The data of a gzip stream, or nothing when it is damaged or too large for a font, which
// `problem` then says.
std::optional<std::string> gunzip(std::string_view packed, std::string& problem) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  std::string data;
  std::array<char, 16384> block{};
  int status = Z_OK;
  // Ends at the stream's end, on damage, or when truncated input leaves inflate without progress
  // (Z_BUF_ERROR). The size test stops a small file that unpacks without measure, at most one
  // block past the limit.
  while (status == Z_OK && data.size() <= kLargestFontBytes) {
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    status = inflate(&stream, Z_NO_FLUSH);
    data.append(block.data(), block.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  if (data.size() > kLargestFontBytes) {
    problem = "more than 16 MiB unpacked, larger than any console font";
    return std::nullopt;
  }
  // Leaves `problem` as parse set it.
  if (status != Z_STREAM_END) return std::nullopt;
  return data;
}

// UTF-8 characters of one glyph's entry; bytes that start no character are skipped.
void readUtf8Entry(std::string_view entry, std::size_t glyph,
                   std::unordered_map<char32_t, std::size_t>& glyphOf) {
  while (!entry.empty()) {
    const terminal::Utf8Character decoded = terminal::decodeUtf8(entry);
    // A length of 0 would remove nothing and loop forever.
    if (decoded.length == 0) return;
    // try_emplace keeps the first glyph listed for a character.
    if (decoded.codePoint) glyphOf.try_emplace(*decoded.codePoint, glyph);
    entry.remove_prefix(decoded.length);
  }
}

// The characters each glyph shows, from the table behind the glyphs: UTF-8 in version 2,
// UCS-2 in version 1.
void readUnicodeTable(std::string_view table, bool version2, std::size_t glyphCount,
                      std::unordered_map<char32_t, std::size_t>& glyphOf) {
  for (std::size_t glyph = 0; glyph < glyphCount && !table.empty(); ++glyph) {
    if (version2) {
      // 0xFF ends a glyph's entry; when it is missing, find gives npos and the entry runs to the
      // end of the table.
      const std::size_t end = std::min(table.find('\xff'), table.size());
      // Behind 0xFE come sequences of several characters, which a single cell never needs.
      readUtf8Entry(table.substr(0, std::min(table.find('\xfe'), end)), glyph, glyphOf);
      table.remove_prefix(std::min(end + 1, table.size()));
      continue;
    }
    // 0xFFFE starts the sequences, which are skipped up to the 0xFFFF that ends the entry.
    bool inSequence = false;
    while (table.size() >= 2) {
      const auto unit = static_cast<char32_t>(littleEndian(table, 0, 2));
      table.remove_prefix(2);
      if (unit == 0xFFFF) break;
      if (unit == 0xFFFE) inSequence = true;
      if (!inSequence) glyphOf.try_emplace(unit, glyph);
    }
  }
}

}  // namespace

std::optional<PsfFont> PsfFont::parse(std::string_view bytes, std::string& problem) {
  // Set in advance, so the plain failure returns below need no message of their own; cleared on
  // success.
  problem = "not a PSF console font";
  std::optional<std::string> unpacked;
  if (bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b') {
    unpacked = gunzip(bytes, problem);
    if (!unpacked) return std::nullopt;
    // `bytes` now views `unpacked`, which must live as long as the parsing; the font copies what
    // it keeps.
    bytes = *unpacked;
  }
  PsfFont font;
  std::size_t glyphsAt = 0;
  bool unicodeTable = false;
  bool version2 = false;
  if (bytes.size() >= 4 && bytes.substr(0, 2) == "\x36\x04") {
    const auto mode = static_cast<std::uint8_t>(bytes[2]);
    font.glyphCount_ = (mode & 0x01) != 0 ? 512 : 256;
    font.width_ = 8;
    font.height_ = static_cast<std::uint8_t>(bytes[3]);
    font.bytesPerRow_ = 1;
    glyphsAt = 4;
    unicodeTable = (mode & 0x06) != 0;
  } else if (bytes.size() >= 32 && bytes.substr(0, 4) == "\x72\xb5\x4a\x86") {
    version2 = true;
    glyphsAt = littleEndian(bytes, 8, 4);
    unicodeTable = (littleEndian(bytes, 12, 4) & 1) != 0;
    font.glyphCount_ = littleEndian(bytes, 16, 4);
    font.height_ = static_cast<int>(littleEndian(bytes, 24, 4) & 0xFFFF);
    font.width_ = static_cast<int>(littleEndian(bytes, 28, 4) & 0xFFFF);
    // Rows are padded to whole bytes: 12 pixels take (12 + 7) / 8 = 2 bytes.
    font.bytesPerRow_ = (static_cast<std::size_t>(font.width_) + 7) / 8;
  } else {
    return std::nullopt;
  }
  if (font.width_ > kWidestGlyph || font.height_ > kTallestGlyph) {
    problem = "a font of " + std::to_string(font.width_) + "x" + std::to_string(font.height_) +
              " glyphs, larger than any console font (" + std::to_string(kWidestGlyph) + "x" +
              std::to_string(kTallestGlyph) + " at most)";
    return std::nullopt;
  }
  font.bytesPerGlyph_ = font.bytesPerRow_ * static_cast<std::size_t>(font.height_);
  // The zero tests come first because the later ones divide by bytesPerGlyph_. Dividing instead of
  // multiplying keeps a huge glyph count from overflowing.
  if (font.width_ == 0 || font.height_ == 0 || font.glyphCount_ == 0 ||
      font.glyphCount_ > kLargestFontBytes / font.bytesPerGlyph_ || glyphsAt > bytes.size() ||
      (bytes.size() - glyphsAt) / font.bytesPerGlyph_ < font.glyphCount_) {
    return std::nullopt;
  }
  const std::size_t glyphBytes = font.glyphCount_ * font.bytesPerGlyph_;
  const std::string_view bitmaps = bytes.substr(glyphsAt, glyphBytes);
  font.bitmaps_.assign(bitmaps.begin(), bitmaps.end());
  problem.clear();
  if (!unicodeTable) return font;

  readUnicodeTable(bytes.substr(glyphsAt + glyphBytes), version2, font.glyphCount_, font.glyphOf_);
  return font;
}

std::optional<std::size_t> PsfFont::glyphFor(char32_t character) const {
  // Without character entries, the glyph number is taken to be the code page 437 code.
  if (glyphOf_.empty()) {
    const std::optional<std::uint8_t> code = terminal::unicodeToCp437(character);
    if (code && *code < glyphCount_) return std::size_t{*code};
    return std::nullopt;
  }
  const auto found = glyphOf_.find(character);
  if (found == glyphOf_.end()) return std::nullopt;
  return found->second;
}

// The leftmost pixel is the highest bit: x = 10 is in the row's second byte under 0x80 >> 2 =
// 0x20. The glyph, x and y must be in range.
bool PsfFont::lit(std::size_t glyph, int x, int y) const noexcept {
  const std::size_t at = glyph * bytesPerGlyph_ + static_cast<std::size_t>(y) * bytesPerRow_ +
                         static_cast<std::size_t>(x) / 8;
  return (bitmaps_[at] & (0x80U >> (static_cast<unsigned>(x) % 8))) != 0;
}

}  // namespace torvik::mapper
