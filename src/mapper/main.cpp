#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "mapper/mapper_program.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/stdio_streams.hpp"

namespace {

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const torvik::platform::StandardStreams streams;
  torvik::platform::DescriptorSource input(STDIN_FILENO);
  torvik::platform::DescriptorSink output(STDOUT_FILENO, 64 * 1024);
  torvik::platform::DescriptorSink errors(STDERR_FILENO, 4096);
  torvik::platform::PosixFileSystem files;
  torvik::mapper::MapperPorts ports{
      files,
      input,
      output,
      errors,
      streams.outputIsTerminal(),
      {environment("TERM"), environment("COLORTERM"), environment("LC_ALL"),
       environment("LC_CTYPE"), environment("LANG")},
      torvik::mapper::defaultFontPaths(),
  };
  return torvik::mapper::runMapper(arguments, ports);
}
