/*
 * Feeds a console from queues and records what it does, so a test can script a run and count the
 * effects.
 */
#include "support/fakes.hpp"

#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"

namespace torvik::testing {

void StringSink::write(std::string_view written) {
  ++writes;
  bytes.append(written);
}

void ErrorSink::write(std::string_view written) {
  // Empty bytes mark the first write, so the count must be taken before appending.
  if (bytes.empty()) giveBacksAtFirstWrite = device_.giveBacks;
  bytes.append(written);
}

void ScriptedDevice::takeOver() {
  if (refuseTakeOver) fail(error::illegalFunctionCall, place::setWidth40);
  ++takeOvers;
}

ConsoleInput ScriptedDevice::pollInput(const ScreenGrid& grid, bool settled) {
  settledAtPoll.push_back(settled);
  if (settled && idleWork != nullptr) {
    ++idleMoments;
    idleWork->beforeWaiting();
  }
  if (onPoll) onPoll(grid);
  if (!inputs.empty()) {
    ConsoleInput input = inputs.front();
    inputs.pop_front();
    return input;
  }
  // Both queues are empty here; a set signal takes precedence over the plain end of input.
  if (keys.empty() && signalAtEnd) throw EndedBySignal(*signalAtEnd);
  if (keys.empty()) throw InputEnded();
  Text key = keys.front();
  keys.pop_front();
  return {key, std::nullopt};
}

}  // namespace torvik::testing
