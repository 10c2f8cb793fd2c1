// Bounded ring of encoded packets from the capture thread to the decode thread. A full ring refuses
// the new packet (the caller keeps it). Packets are moved, never copied.
//
// Threads: one producer and one consumer; every operation takes the ring's own lock. Clear may be
// called from any thread.
#pragma once

#include <mutex>

struct AVPacket;

namespace pushcast {

class CCyclicPacketQueue {
 public:
  static constexpr int kSlots = 128;
  static constexpr int kCapacity = 64;

  CCyclicPacketQueue();
  CCyclicPacketQueue(const CCyclicPacketQueue&) = delete;
  CCyclicPacketQueue& operator=(const CCyclicPacketQueue&) = delete;
  // Releases every queued packet.
  virtual ~CCyclicPacketQueue();

  // False when the ring is full; then `packet` is left to the caller. Else takes over its buffer
  // reference and clears it.
  bool PutPacket(AVPacket* packet, bool isVideo);
  // False when empty. Else moves the oldest packet into `out` (which must be empty) with its flag.
  bool GetPacket(AVPacket* out, bool* isVideo);
  // Releases every queued packet.
  void Clear();
  int Count();

 private:
  AVPacket* m_slots[kSlots];
  bool m_video[kSlots];
  int m_capacity = kCapacity;
  int m_count = 0;
  int m_head = 0;
  std::mutex m_lock;
};

}  // namespace pushcast
