#include "platform/terminfo/terminfo_entry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace torvik::platform {
namespace {

auto facts(const terminal::TerminfoEntry& entry) {
  return std::tuple(entry.found, entry.backColourErase, entry.colours, entry.eraseCharacters,
                    entry.columnAddress, entry.rowAddress, entry.autoMargins, entry.newlineGlitch);
}

// Entries of the system's database, read through the library that the first read loads; one
// after the other, as each read leaves no terminal current behind.
TEST(TerminfoEntry, ReadsTheSystemsEntries) {
  struct Case {
    std::string term;
    terminal::TerminfoEntry entry;
  };
  const Case cases[] = {
      {"xterm-256color", {true, true, 256, true, true, true, true, true}},
      {"linux", {true, true, 8, true, true, true, true, true}},
      {"vt100", {true, false, -1, false, false, false, true, true}},
      {"dumb", {true, false, -1, false, false, false, true, false}},
      {"xterm-256color", {true, true, 256, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(facts(readTerminfoEntry(c.term)), facts(c.entry));
  }
}

TEST(TerminfoEntry, NoEntryForAnUnknownOrEmptyName) {
  for (const std::string term : {"", "no-such-terminal", "../../../etc/passwd"}) {
    SCOPED_TRACE(term);
    EXPECT_EQ(facts(readTerminfoEntry(term)), facts(terminal::TerminfoEntry{}));
  }
}

}  // namespace
}  // namespace torvik::platform
