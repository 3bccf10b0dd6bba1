/*
 * Feeds argument lists to the command line parser and checks the request, file, problem text and
 * switches that come back, then checks the layout of the help and usage texts. The table also pins
 * the order of reading: arguments count from left to right, and the first one that asks for help
 * or the version, or is wrong, decides. So `--help --bogus` is a request for help, while `--bogus
 * --help` is misuse.
 */
#include "editor/command_line.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace torvik {
namespace {

TEST(CommandLine, AtMostOneFileOrOneOfTheTwoOptions) {
  const struct {
    std::vector<std::string_view> arguments;
    Request request;
    const char* file;
    const char* problem;
    // A row that leaves out the last two values expects the mouse on and no recovery.
    bool mouse = true;
    bool recover = false;
  } cases[] = {
      {{}, Request::edit, "level.map", ""},
      {{"room.map"}, Request::edit, "room.map", ""},
      {{"--no-mouse"}, Request::edit, "level.map", "", false},
      {{"room.map", "--no-mouse"}, Request::edit, "room.map", "", false},
      {{"--no-mouse", "--no-mouse", "room.map"}, Request::edit, "room.map", "", false},
      {{"--", "--no-mouse"}, Request::edit, "--no-mouse", ""},
      {{"--recover"}, Request::edit, "level.map", "", true, true},
      {{"--recover", "--no-mouse", "room.map"}, Request::edit, "room.map", "", false, true},
      {{"--", "--recover"}, Request::edit, "--recover", ""},
      {{"--no-mouse=yes"}, Request::misuse, "", "unknown option '--no-mouse=yes'"},
      {{"maps/room.map"}, Request::edit, "maps/room.map", ""},
      {{"--", "-room.map"}, Request::edit, "-room.map", ""},
      {{"--", "--help"}, Request::edit, "--help", ""},
      {{"--help"}, Request::help, "", ""},
      {{"--version"}, Request::version, "", ""},
      {{"room.map", "--version"}, Request::version, "", ""},
      {{"--help", "--bogus"}, Request::help, "", ""},
      {{"--bogus", "--help"}, Request::misuse, "", "unknown option '--bogus'"},
      {{"-h"}, Request::help, "", ""},
      {{"-V", "room.map"}, Request::version, "", ""},
      {{"-v"}, Request::misuse, "", "unknown option '-v'"},
      {{"-hV"}, Request::misuse, "", "unknown option '-hV'"},
      {{"--help=all"}, Request::misuse, "", "unknown option '--help=all'"},
      {{"-"}, Request::misuse, "", "unknown option '-'"},
      {{"a.map", "b.map"}, Request::misuse, "", "more than one FILE: 'b.map'"},
      {{""}, Request::misuse, "", "the FILE name is empty"},
  };
  for (const auto& [arguments, request, file, problem, mouse, recover] : cases) {
    std::string shown;
    // The quotes keep an empty argument visible in a failure message: the case of the empty name
    // is traced as torvik ''.
    for (const std::string_view argument : arguments) shown += " '" + std::string(argument) + "'";
    SCOPED_TRACE("torvik" + shown);
    const CommandLine command = parseCommandLine(arguments);
    EXPECT_EQ(command.request, request);
    EXPECT_EQ(command.levelFile, file);
    EXPECT_EQ(command.problem, problem);
    // The rows for help, version and misuse hold mere defaults for the two switches, so these are
    // compared only for an edit.
    if (request == Request::edit) {
      EXPECT_EQ(command.mouse, mouse);
      EXPECT_EQ(command.recover, recover);
    }
  }
}

// What a terminal of 80 columns shows whole, with no line wrapped on its last column; no
// line said twice.
TEST(CommandLine, HelpAndUsageFitSeventyNineColumns) {
  for (const std::string& text : {helpText(), usageText()}) {
    // A new set for each text: help and usage may have lines in common.
    std::set<std::string, std::less<>> seen;
    // For "ab\ncd\n" the lines run from 0 to 2 and from 3 to 5; the search from 6 finds nothing
    // and ends the loop.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string line = text.substr(start, end - start);
      EXPECT_LE(line.size(), 79U) << line;
      // Blank lines may repeat: the test for an empty line comes first and keeps them out of the
      // set.
      EXPECT_TRUE(line.empty() || seen.insert(line).second) << "said twice: " << line;
    }
  }
}

}  // namespace
}  // namespace torvik
