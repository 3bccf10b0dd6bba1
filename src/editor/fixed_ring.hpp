#pragma once

#include <cstddef>
#include <memory>

namespace torvik {

// A queue of at most `capacity` (above 0) plain values in one block taken when it is made, so
// that adding and dropping never allocate; pages of the block that were never used take no
// memory. Index 0 is the oldest value.
template <typename Value>
class FixedRing {
 public:
  explicit FixedRing(std::size_t capacity)
      : values_(std::make_unique_for_overwrite<Value[]>(capacity)), capacity_(capacity) {}

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool full() const noexcept { return size_ == capacity_; }

  Value& operator[](std::size_t index) noexcept { return values_[(first_ + index) % capacity_]; }
  const Value& operator[](std::size_t index) const noexcept {
    return values_[(first_ + index) % capacity_];
  }
  Value& back() noexcept { return (*this)[size_ - 1]; }

  // Adds a value after the newest; the ring must not be full.
  void pushBack(const Value& value) noexcept { (*this)[size_++] = value; }
  void dropOldest(std::size_t count) noexcept {
    first_ = (first_ + count) % capacity_;
    size_ -= count;
  }
  void keepOldest(std::size_t count) noexcept { size_ = count; }

 private:
  std::unique_ptr<Value[]> values_;
  std::size_t capacity_;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

}  // namespace torvik
