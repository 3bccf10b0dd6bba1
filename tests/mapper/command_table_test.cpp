/*
 * Checks that the help text and the manual page list the same commands as the program's own
 * command table. The help comes from running the mapper in memory, the manual from its roff source
 * on disk. Names from the table are put into roff spelling first, so that they can be compared
 * with the page as it is written. A command added to the table must therefore also go into the
 * manual's SYNOPSIS and COMMANDS.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mapper/mapper_program.hpp"
#include "project_levels.hpp"
#include "support/fakes.hpp"

namespace torvik::mapper {
namespace {

// What `torvik-map ARGUMENTS` prints on standard output.
std::string outputOf(std::vector<std::string_view> arguments) {
  testing::MemoryFileSystem files;
  testing::StringSource input("");
  testing::StringSink output;
  testing::StringSink errors;
  MapperPorts ports{files, input, output, errors, false, {}, {}};
  // An expectation that fails here does not stop the helper, so the caller still gets the output
  // and can show it.
  EXPECT_EQ(runMapper(arguments, ports), 0);
  return output.bytes;
}

// A name as the manual's roff source writes it, with each hyphen escaped.
std::string inRoff(std::string_view name) {
  std::string roff;
  for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
  return roff;
}

// The commands that the manual describes: the tags of the .TP paragraphs under COMMANDS.
std::set<std::string> manualCommands(const std::string& page) {
  const std::size_t start = page.find(".SH COMMANDS\n");
  // Searching from start + 1 steps over the heading itself. Without a later section, end is npos
  // and the section runs to the end of the page.
  const std::size_t end = page.find("\n.SH ", start + 1);
  const std::string section = page.substr(start, end - start);
  std::set<std::string> names;
  // The tag begins with a line feed, which for the first paragraph is the one that ends the
  // heading line.
  const std::string tag = "\n.TP\n.B ";
  for (std::size_t at = section.find(tag); at != std::string::npos;
       at = section.find(tag, at + 1)) {
    const std::size_t name = at + tag.size();
    const std::size_t lineEnd = section.find('\n', name);
    const std::string line = section.substr(name, lineEnd - name);
    // A tag of several words is not a command name and is left out.
    if (lineEnd != std::string::npos && !line.empty() &&
        line.find_first_of(" \t") == std::string::npos)
      names.insert(line);
  }
  return names;
}

TEST(CommandTable, EveryCommandIsInTheHelpAndTheManual) {
  const std::string help = outputOf({"--help"});
  const std::string page = testing::fileBytes(TORVIK_SOURCE_DIR "/man/torvik-map.1");
  std::set<std::string> tableCommands;
  for (const CommandShape& shape : commandTable()) {
    SCOPED_TRACE(shape.name);
    const std::string roffName = inRoff(shape.name);
    tableCommands.insert(roffName);
    // The line feeds on both sides make the whole line count, so a usage that is merely the start
    // of a longer one does not pass.
    EXPECT_NE(help.find("\n  torvik-map " + std::string(shape.usage) + "\n"), std::string::npos)
        << help;
    EXPECT_NE(page.find("\n.B torvik\\-map " + roffName + "\n"), std::string::npos)
        << "not in the manual's SYNOPSIS";
  }
  // Comparing the sets finds a difference either way: a command that the manual lacks, and one
  // that it still describes after the table has dropped it.
  EXPECT_EQ(manualCommands(page), tableCommands) << "the manual's COMMANDS and the table differ";
}

}  // namespace
}  // namespace torvik::mapper
