// A fixed-capacity, locked ring of compressed packets between the audio decoder's demux thread
// (producer) and its decode thread (consumer). The ring never allocates after construction and
// refuses pushes when full, so the producer paces itself on the consumer.
//
// Threads: one producer and one consumer; every operation but construction and destruction takes
// the ring's lock for its whole body. The record from Front stays valid until PopFront, because the
// producer never writes a slot that holds an unconsumed packet.
#pragma once

#include "utils/CCriticalSectionLock.h"

struct AVPacket;

class CPacketQueue {
 public:
  static constexpr int kMinCapacity = 4;
  static constexpr int kMaxCapacity = 1024;

  // The capacity is clamped to 4..1024; every slot is allocated here.
  explicit CPacketQueue(int capacity);
  // Frees the slots. The data of packets still held is not released: whoever empties the ring
  // releases what it holds.
  ~CPacketQueue();
  CPacketQueue(const CPacketQueue&) = delete;
  CPacketQueue& operator=(const CPacketQueue&) = delete;

  // Copies the record (with its data reference) into the next free slot; false when full.
  bool PushBack(const AVPacket* packet);
  // *out := the front slot, or null when empty.
  void Front(AVPacket** out);
  void PopFront();
  // Forgets every packet without releasing its data.
  void Clear();
  bool IsFull();
  bool IsEmpty();
  int Capacity() const { return m_capacity; }

 private:
  AVPacket* m_slots[kMaxCapacity] = {};
  int m_capacity = 0;
  int m_count = 0;
  int m_readIndex = 0;
  CCriticalSectionLock m_lock;
};
