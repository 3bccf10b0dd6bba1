#pragma once

#include <memory>

#include "runtime/console_device.hpp"

namespace torvik::platform {

// The console device for this run: the screen goes on standard output when it is a
// terminal, else on the controlling terminal when standard input is one; with neither,
// a device that touches no terminal at all.
std::unique_ptr<ConsoleDevice> openConsoleDevice(bool stdinIsTerminal, bool stdoutIsTerminal);

}  // namespace torvik::platform
