#include <cstdlib>
#include <string>

#include "editor/program.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/stdio_streams.hpp"
#include "platform/terminal_device.hpp"
#include "runtime/console.hpp"
#include "runtime/console_device.hpp"

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

int main() {
  torvik::platform::StandardStreams streams;
  auto device =
      torvik::platform::openConsoleDevice(streams.inputIsTerminal(), streams.outputIsTerminal());
  torvik::Console console(
      {*device, streams.redirectedOutput(), streams.redirectedInput(), &streams.error()});
  torvik::platform::PosixFileSystem files;
  torvik::ProgramSettings settings;
  settings.rescueDirectories = {environment("HOME"), environment("TMPDIR")};
  return torvik::runProgram(console, files, settings);
}
