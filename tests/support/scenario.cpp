/*
 * Runs the whole editor in memory, with scripted keys in place of a terminal and a map in place of
 * a disk. The Scenario's inputs are copied into the device and the file system, runProgram runs to
 * its end, and what the console, the files, the device and the error sink then hold is copied back
 * into the same Scenario.
 */
#include "support/scenario.hpp"

#include <algorithm>
#include <string_view>

#include "editor/program.hpp"
#include "levelfile/level_file.hpp"
#include "runtime/console.hpp"
#include "support/fakes.hpp"

namespace torvik::testing {

namespace {

// A continuation turns the newline that closed the text so far into a space and drops its own
// indent: "ab\n  cd\n" becomes "ab cd\n". An indented first line has nothing to join and stays as
// it is.
std::string joinedNotices(std::string_view errors) {
  std::string said;
  for (std::size_t start = 0; start < errors.size();) {
    const std::size_t end = std::min(errors.find('\n', start), errors.size());
    const std::string_view line = errors.substr(start, end - start);
    if (line.starts_with("  ") && !said.empty()) {
      said.back() = ' ';
      said.append(line.substr(2));
    } else {
      said.append(line);
    }
    said += '\n';
    start = end + 1;
  }
  return said;
}

}  // namespace

void run(Scenario& scenario) {
  ScriptedDevice device;
  device.keys.assign(scenario.keys.begin(), scenario.keys.end());
  device.inputs.assign(scenario.inputs.begin(), scenario.inputs.end());
  // Screens are appended, not replaced, so a Scenario run twice keeps those of its first run too.
  device.onPoll = [&](const ScreenGrid& grid) { scenario.screenAtEachPoll.push_back(grid); };
  device.signalAtEnd = scenario.signalAtEnd;
  MemoryFileSystem files;
  files.files = scenario.filesBefore;
  files.refusingDirectories = scenario.refusingDirectories;
  files.refusingRecords = scenario.refusingRecords;
  files.heldByOthers = scenario.heldByOthers;
  files.foreign = scenario.foreignFiles;
  files.identities = scenario.identities;
  const std::string name{kLevelFileName};
  // Set after filesBefore is copied in, so it wins over an entry there with the same name.
  if (scenario.levelFileBefore) files.files[name] = *scenario.levelFileBefore;
  ErrorSink errors{device};
  Console console{{device, nullptr, nullptr, &errors}};
  scenario.exitStatus = runProgram(console, files, scenario.settings);
  scenario.finalScreen = console.grid();
  if (files.files.contains(name)) scenario.levelFileAfter = files.files[name];
  scenario.filesAfter = files.files;
  scenario.errors = errors.bytes;
  scenario.said = joinedNotices(errors.bytes);
  scenario.keyWaits = device.keyWaits;
  scenario.giveBacks = device.giveBacks;
  scenario.takeOvers = device.takeOvers;
  scenario.giveBacksAtFirstError = errors.giveBacksAtFirstWrite;
}

std::vector<Text> typed(std::string_view characters) {
  std::vector<Text> keys;
  for (char character : characters) keys.emplace_back(1, character);
  return keys;
}

}  // namespace torvik::testing
