/*
 * Builds the streams and the file system, hands them to runMapper as ports and returns its exit
 * status. Later objects are built on earlier ones, so their order matters: fileNotices takes
 * streams.error(), files takes fileNotices, and ports takes both streams and files.
 */
#include <string_view>
#include <vector>

#include "mapper/mapper_program.hpp"
#include "platform/files/posix_file_system.hpp"
#include "platform/files/stdio_streams.hpp"
#include "platform/terminfo/terminal_environment.hpp"
#include "runtime/held_notices.hpp"

int main(int argc, char** argv) {
  if (!torvik::platform::fillClosedStandardStreams()) return 1;
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  torvik::platform::StandardStreams streams;
  torvik::SaidNotices fileNotices(streams.error(), "torvik-map");
  torvik::platform::PosixFileSystem files(fileNotices);
  torvik::mapper::MapperPorts ports{
      files,
      streams.input(),
      streams.output(),
      streams.error(),
      streams.outputIsTerminal(),
      torvik::platform::terminalEnvironment,
      torvik::mapper::defaultFontPaths(),
  };
  return torvik::mapper::runMapper(arguments, ports);
}
