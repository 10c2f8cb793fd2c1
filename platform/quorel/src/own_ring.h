// The own queue's fast lane: messages a process sends to itself go into this ring of preallocated
// slots instead of through the socket. Bounded multi-producer, multi-consumer ring (one sequence
// number per slot): a push claims a slot with one compare-and-swap, copies the message and
// publishes it; nothing locks or allocates, so a signal handler may push while the thread it
// interrupted is in the middle of a push or pop of its own. Each slot carries the generation of the
// own queue it was sent to, so a message pushed around a close is told from a live one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "quorel/quorel.h"

namespace quorel {

class OwnRing {
 public:
  static constexpr size_t kSlots = 256;

  struct Slot {
    std::atomic<size_t> sequence;
    uint32_t generation;
    int32_t id;
    int32_t length;
    uint8_t payload[kQueuePayloadMax];
  };

  enum class PopResult { kTaken, kEmpty, kBusy };

  OwnRing();
  OwnRing(const OwnRing&) = delete;
  OwnRing& operator=(const OwnRing&) = delete;

  // False when the ring is full. Any thread, and async-signal-safe.
  bool Push(uint32_t generation, int32_t id, const void* data, int32_t length);

  // True when no push has claimed a slot that is not yet taken. Any thread.
  bool Empty() const { return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire); }

  // Hands the oldest slot to take(const Slot&) and frees it. kEmpty: nothing was pushed; kBusy: the
  // oldest slot is claimed by a push that has not finished (a later one may have), so the caller
  // waits for it rather than look past it. Any thread.
  template <typename Take>
  PopResult Pop(Take&& take) {
    size_t position = head_.load(std::memory_order_relaxed);
    for (;;) {
      Slot& slot = slots_[position % kSlots];
      const size_t sequence = slot.sequence.load(std::memory_order_acquire);
      const auto ahead = static_cast<ptrdiff_t>(sequence - (position + 1));
      if (ahead == 0) {
        if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
          take(static_cast<const Slot&>(slot));
          slot.sequence.store(position + kSlots, std::memory_order_release);
          return PopResult::kTaken;
        }
      } else if (ahead < 0) {
        return tail_.load(std::memory_order_acquire) == position ? PopResult::kEmpty : PopResult::kBusy;
      } else {
        position = head_.load(std::memory_order_relaxed);
      }
    }
  }

 private:
  static_assert(std::atomic<size_t>::is_always_lock_free);
  static_assert((kSlots & (kSlots - 1)) == 0, "positions wrap around cleanly");
  alignas(64) std::atomic<size_t> tail_{0};  // next position a push claims
  alignas(64) std::atomic<size_t> head_{0};  // next position a pop takes
  Slot slots_[kSlots];
};

}  // namespace quorel
