#include "support/scenario.hpp"

#include "editor/program.hpp"
#include "levelfile/level_file.hpp"
#include "runtime/console.hpp"
#include "support/fakes.hpp"

namespace torvik::testing {

void run(Scenario& scenario) {
  ScriptedDevice device;
  device.keys.assign(scenario.keys.begin(), scenario.keys.end());
  device.inputs.assign(scenario.inputs.begin(), scenario.inputs.end());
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
  if (scenario.levelFileBefore) files.files[name] = *scenario.levelFileBefore;
  ErrorSink errors{device};
  Console console{{device, nullptr, nullptr, &errors}};
  scenario.exitStatus = runProgram(console, files, scenario.settings);
  scenario.finalScreen = console.grid();
  if (files.files.contains(name)) scenario.levelFileAfter = files.files[name];
  scenario.filesAfter = files.files;
  scenario.errors = errors.bytes;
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
