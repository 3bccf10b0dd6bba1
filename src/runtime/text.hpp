#pragma once

#include <string>

namespace torvik {

// A byte string of character codes 0..255. Texts are values; equality is length and bytes.
using Text = std::string;

}  // namespace torvik
