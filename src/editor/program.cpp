#include "editor/program.hpp"

#include "editor/editor.hpp"
#include "runtime/fatal_report.hpp"

namespace torvik {

int runProgram(Console& console, FileSystem& files) noexcept {
  try {
    runEditor(console, files);
  } catch (const InputEnded&) {
    // An ordinary end: the tables are not saved.
  } catch (const FatalError& failure) {
    reportFatalError(console, failure);
    return 1;
  }
  console.restoreConsole();
  return 0;
}

}  // namespace torvik
