#include <string>
#include <string_view>
#include <vector>

#include "editor/command_line.hpp"
#include "editor/program.hpp"
#include "platform/files/environment_variables.hpp"
#include "platform/files/posix_file_system.hpp"
#include "platform/files/stdio_streams.hpp"
#include "platform/tty/terminal_device.hpp"
#include "runtime/console.hpp"
#include "runtime/console_device.hpp"
#include "runtime/held_notices.hpp"

int main(int argc, char** argv) {
  if (!torvik::platform::fillClosedStandardStreams()) return 1;
  // A program may be started with no arguments at all, not even its name.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const torvik::CommandLine command = torvik::parseCommandLine(arguments);
  torvik::platform::StandardStreams streams;
  if (command.request != torvik::Request::edit) {
    return torvik::answerCommandLine(command, streams.output(), streams.error());
  }
  using torvik::platform::environmentVariable;
  const bool mouse = command.mouse && environmentVariable("TORVIK_MOUSE") != "0";
  torvik::HeldNotices fileNotices;
  torvik::platform::PosixFileSystem files(fileNotices);
  if (streams.inputIsTerminal() && !streams.outputIsTerminal()) {
    torvik::tellPictureGoesToOutput(streams.error());
  }
  auto device = torvik::platform::tty::openConsoleDevice(streams, files, mouse);
  torvik::Console console(
      {*device, streams.redirectedOutput(), streams.redirectedInput(), &streams.error()});
  // Only a run on the terminal keeps a journal that names its process; a redirected run
  // does without the call, which would load code of the C library for nothing else.
  const bool keepsJournal = console.isInteractive();
  const torvik::ProgramSettings settings{
      command.levelFile,
      {std::string(environmentVariable("HOME")), std::string(environmentVariable("TMPDIR")),
       std::string(environmentVariable("XDG_STATE_HOME"))},
      keepsJournal ? torvik::platform::processId() : 0,
      command.recover,
      &fileNotices};
  return torvik::runProgram(console, files, settings);
}
