// Prints the program's error table, one "number<TAB>message" line per entry, for the check
// of the messages that the documents list.
#include <iostream>

#include "runtime/error_table.hpp"

int main() {
  constexpr std::string_view kNoEntry = "Unprintable error";
  for (int number = 0; number <= 0xFFFF; ++number) {
    const std::string_view message = torvik::errorMessage(number);
    if (message != kNoEntry) std::cout << number << '\t' << message << '\n';
  }
}
