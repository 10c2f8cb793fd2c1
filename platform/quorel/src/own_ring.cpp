/*
 * Hands out ring positions to pushes, using each slot's sequence number to tell whether the slot
 * is free for that position.
 */
#include "own_ring.h"

#include <cstring>

namespace quorel {

OwnRing::OwnRing() {
  for (size_t i = 0; i < kSlots; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
}

bool OwnRing::Push(uint32_t generation, int32_t id, const void* data, int32_t length) {
  size_t position = tail_.load(std::memory_order_relaxed);
  for (;;) {
    Slot& slot = slots_[position % kSlots];
    const size_t sequence = slot.sequence.load(std::memory_order_acquire);
    // Position 256 reuses slot 0: sequence 256 means popped and free, 1 means still unread (ahead
    // is -255), 257 means another push took it.
    const auto ahead = static_cast<ptrdiff_t>(sequence - position);
    if (ahead == 0) {
      if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
        slot.generation = generation;
        slot.id = id;
        slot.length = length;
        if (length > 0) std::memcpy(slot.payload, data, static_cast<size_t>(length));
        // Must come last: until this store, Pop treats the claimed slot as busy.
        slot.sequence.store(position + 1, std::memory_order_release);
        return true;
      }
    } else if (ahead < 0) {
      return false;  // the slot a lap behind is not yet taken: full
    } else {
      position = tail_.load(std::memory_order_relaxed);
    }
  }
}

}  // namespace quorel
