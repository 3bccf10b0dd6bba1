#include "terminal/utf8_decoder.hpp"

#include <gtest/gtest.h>

namespace torvik::terminal {
namespace {

using namespace std::string_view_literals;

TEST(Utf8Decoder, TakesOneCharacterOrSaysWhatToSkip) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
    std::optional<char32_t> codePoint;
  };
  for (const Case& c : {
           Case{"A rest"sv, 1, U'A'},
           Case{"\xC3\xA9!"sv, 2, U'\u00E9'},
           Case{"\xE2\x98\xBA"sv, 3, U'\u263A'},
           Case{"\xF0\x9F\x98\x80"sv, 4, U'\U0001F600'},
           Case{"\xF4\x8F\xBF\xBF"sv, 4, U'\U0010FFFF'},
           Case{"\x80\x80"sv, 1, std::nullopt},          // a stray continuation
           Case{"\xC0\xAF"sv, 1, std::nullopt},          // an overlong lead
           Case{"\xE0\x9F\xBF"sv, 1, std::nullopt},      // overlong three bytes
           Case{"\xED\xA0\x80"sv, 1, std::nullopt},      // a surrogate
           Case{"\xF4\x90\x80\x80"sv, 1, std::nullopt},  // past the last code point
           Case{"\xF5\x80"sv, 1, std::nullopt},
           Case{"\xE2\x98X"sv, 2, std::nullopt},  // the third byte starts something else
           Case{"\xE2\x98"sv, 0, std::nullopt},   // cut short: more may come
           Case{""sv, 0, std::nullopt},
       }) {
    const Utf8Character decoded = decodeUtf8(c.bytes);
    EXPECT_EQ(decoded.length, c.length) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(decoded.codePoint, c.codePoint) << testing::PrintToString(std::string(c.bytes));
  }
}

}  // namespace
}  // namespace torvik::terminal
