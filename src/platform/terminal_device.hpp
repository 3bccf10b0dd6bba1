#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/key_decoder.hpp"
#include "platform/screen_renderer.hpp"
#include "platform/terminal_profile.hpp"
#include "platform/terminal_signals.hpp"
#include "runtime/console_device.hpp"

namespace torvik::platform {

// The console on a real terminal: the picture on `outputDescriptor`, the keys from
// `inputDescriptor` (-1 when keys do not come from the terminal).
class TerminalDevice final : public ConsoleDevice {
 public:
  TerminalDevice(int inputDescriptor, int outputDescriptor, bool ownsOutput,
                 TerminalProfile profile);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  void takeOver() override;
  void giveBack() noexcept override;
  Text pollKey(const ScreenGrid& grid, bool settled) override;
  void present(const ScreenGrid& grid) override;
  void waitForAnyKey(const ScreenGrid& grid) override;

 private:
  std::optional<Text> nextKey(std::chrono::milliseconds wait);
  bool waitForInput(std::chrono::milliseconds wait);
  void readInput();
  void followResize();
  void saveModes();
  void enterRawModes() const;
  void restoreModes() const noexcept;
  void writeAll(std::string_view bytes);

  int inputDescriptor_;
  int outputDescriptor_;
  bool ownsOutput_;
  TerminalProfile profile_;
  ScreenRenderer renderer_;
  KeyDecoder decoder_;
  SignalGuard signals_;
  TerminalRescue rescue_{};
  ScreenGrid previousPoll_{};
  std::string out_;
  std::chrono::steady_clock::time_point escapeDue_{};
  bool takenOver_ = false;
};

// The console device for this run: the screen goes on standard output when it is a
// terminal, else on the controlling terminal when standard input is one; with neither,
// a device that touches no terminal at all.
std::unique_ptr<ConsoleDevice> openConsoleDevice(bool stdinIsTerminal, bool stdoutIsTerminal);

}  // namespace torvik::platform
