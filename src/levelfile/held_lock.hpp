#pragma once

namespace torvik {

// A lock that this run holds until it is destroyed; the kernel drops it when the process
// ends, however it ends.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

}  // namespace torvik
