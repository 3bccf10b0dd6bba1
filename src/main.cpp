#include "editor/program.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/stdio_streams.hpp"
#include "runtime/console.hpp"
#include "runtime/console_device.hpp"

int main() {
  torvik::platform::StandardStreams streams;
  torvik::NoDevice device;
  torvik::Console console(
      {device, streams.redirectedOutput(), streams.redirectedInput(), streams.errorEcho()});
  torvik::platform::PosixFileSystem files;
  return torvik::runProgram(console, files);
}
