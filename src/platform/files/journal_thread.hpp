#pragma once

#include <memory>

#include "levelfile/journal_writer.hpp"

namespace torvik::platform {

// A JournalWriter whose own thread, started at once, writes and syncs the
// records, so that no key waits for the disk: it always writes the newest level handed over.
// The thread takes no signal; they stay the key loop's. Where no thread can be started the
// records are written at their hand-over.
std::unique_ptr<JournalWriter> writeOnThread(std::unique_ptr<HeldFile> file);

}  // namespace torvik::platform
