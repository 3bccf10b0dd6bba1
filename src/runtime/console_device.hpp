#pragma once

#include <optional>

#include "runtime/mouse_event.hpp"
#include "runtime/screen_grid.hpp"
#include "runtime/text.hpp"

namespace torvik {

// Work for the moment when the picture is shown and the device is about to wait for a key:
// the one moment that costs the user nothing.
class IdleWork {
 public:
  virtual ~IdleWork() = default;
  virtual void beforeWaiting() noexcept = 0;
};

// The screen and keyboard behind the console model: a real terminal, or nothing at all.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // From now on `work`, which must outlive its use, is done each time the device is about to
  // wait for a key with the picture settled; none for nullptr. A device that never waits
  // does it never.
  virtual void doWhenIdle(IdleWork* /*work*/) noexcept {}

  // Takes the device over for the 40x25 picture; fatal error 5 when it cannot show one.
  virtual void takeOver() = 0;

  // Gives the device back exactly as it was found. Safe to call when never taken over.
  virtual void giveBack() noexcept = 0;

  // The next key's text or mouse report, or the empty text when none is waiting. `settled`
  // says no cell of `grid` changed since the previous call: only then may the device show
  // the picture and wait a moment for a key.
  virtual ConsoleInput pollInput(const ScreenGrid& grid, bool settled) = 0;

  // Shows `grid` as it stands now.
  virtual void present(const ScreenGrid& grid) = 0;

  // Shows `grid`, throws away the keys typed so far, then waits for one more key.
  virtual void waitForAnyKey(const ScreenGrid& grid) = 0;

  // Whether anyone sees the picture; when not, the console never compares or keeps one.
  virtual bool showsPicture() const noexcept { return true; }
};

// A device that shows nothing and has no keys: for a run with no terminal.
class NoDevice final : public ConsoleDevice {
 public:
  void takeOver() override {}
  void giveBack() noexcept override {}
  ConsoleInput pollInput(const ScreenGrid&, bool) override { return {}; }
  void present(const ScreenGrid&) override {}
  void waitForAnyKey(const ScreenGrid&) override {}
  bool showsPicture() const noexcept override { return false; }
};

}  // namespace torvik
