#pragma once

#include <memory>

#include "platform/files/posix_file_system.hpp"
#include "platform/files/stdio_streams.hpp"
#include "runtime/console_device.hpp"

namespace torvik::platform::tty {

// The console device for this run: the screen goes on standard output when it is a
// terminal, else on the controlling terminal when standard input is one; with neither,
// a device that touches no terminal at all.
// When standard input is redirected, the device also waits for it, so that the signals are
// answered while the editor waits there too; it answers them between the blocks of a level
// that `files` reads as well. `mouse`: while the terminal is taken over and the keys come
// from it, it reports the mouse.
std::unique_ptr<ConsoleDevice> openConsoleDevice(StandardStreams& streams, PosixFileSystem& files,
                                                 bool mouse);

}  // namespace torvik::platform::tty
