#pragma once

#include <string>

namespace torvik {

// A byte string of character codes 0..255. Texts are values; equality is length and bytes.
using Text = std::string;

// The text of the one character `code`; fatal error 5 outside 0..255.
Text charText(int code);

// `count` copies of the first character of `text`; fatal error 5 for an empty text or a
// count outside 0..32767.
Text repeatText(int count, const Text& text);

// The bytes of `first` followed by those of `second`.
Text joinTexts(const Text& first, const Text& second);

}  // namespace torvik
