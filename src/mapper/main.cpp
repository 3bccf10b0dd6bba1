#include <string_view>
#include <vector>

#include "mapper/mapper_program.hpp"
#include "platform/environment_variables.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/stdio_streams.hpp"

namespace {

// The standard streams' descriptors, fixed by POSIX.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const torvik::platform::StandardStreams streams;
  torvik::platform::DescriptorSource input(kStandardInput);
  torvik::platform::DescriptorSink output(kStandardOutput, 64 * 1024, torvik::place::standardOutput,
                                          "standard output");
  torvik::platform::DescriptorSink errors(kStandardError, 4096, torvik::place::standardOutput,
                                          "standard error");
  torvik::platform::PosixFileSystem files(errors);
  torvik::mapper::MapperPorts ports{
      files,
      input,
      output,
      errors,
      streams.outputIsTerminal(),
      torvik::platform::terminalEnvironment(),
      torvik::mapper::defaultFontPaths(),
  };
  return torvik::mapper::runMapper(arguments, ports);
}
