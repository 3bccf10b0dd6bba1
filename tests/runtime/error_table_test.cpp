#include "runtime/error_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace torvik {
namespace {

// The command that a notice names is typed or pasted into a shell: it must give the editor
// the very file, whatever its name holds.
TEST(RecoverHint, NamesACommandThatAShellRunsAsIs) {
  struct Case {
    std::string file, command;
  };
  const Case cases[] = {
      {"level.map", "torvik --recover"},
      {"maps/room_2.map", "torvik --recover maps/room_2.map"},
      {"my level.map", "torvik --recover 'my level.map'"},
      {"it's.map", "torvik --recover 'it'\\''s.map'"},
      {"-x.map", "torvik --recover -- -x.map"},
      {"$HOME;x", "torvik --recover '$HOME;x'"},
  };
  for (const auto& [file, command] : cases) {
    EXPECT_EQ(notice::recoverHint(file, "level.map"), "; `" + command + "` goes on with them")
        << file;
  }
}

}  // namespace
}  // namespace torvik
