/*
 * Implements the packet ring with a read index and a count; the write position is derived from the
 * two, so full and empty cannot be confused. Records are copied flat, without taking a new data
 * reference.
 */
#include "core/audio/CPacketQueue.h"

#include <algorithm>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mem.h>
}

CPacketQueue::CPacketQueue(int capacity) : m_capacity(std::clamp(capacity, kMinCapacity, kMaxCapacity)) {
  for (int i = 0; i < m_capacity; ++i) m_slots[i] = av_packet_alloc();
}

CPacketQueue::~CPacketQueue() {
  // av_free, not av_packet_free: the slots' data references belong to whoever pushed them.
  for (int i = 0; i < m_capacity; ++i) av_freep(&m_slots[i]);
  m_count = 0;
}

bool CPacketQueue::PushBack(const AVPacket* packet) {
  CLockGuard guard(&m_lock);
  if (!packet || m_count >= m_capacity) return false;
  // With capacity 4, read index 3 and 2 packets held, the next write goes to (3 + 2) % 4 = slot 1.
  AVPacket* slot = m_slots[(m_readIndex + m_count) % m_capacity];
  // A slot is null if its allocation failed in the constructor; the push is then refused and the
  // count stays.
  if (!slot) return false;
  *slot = *packet;
  ++m_count;
  return true;
}

void CPacketQueue::Front(AVPacket** out) {
  CLockGuard guard(&m_lock);
  if (!out) return;
  *out = m_count > 0 ? m_slots[m_readIndex] : nullptr;
}

void CPacketQueue::PopFront() {
  CLockGuard guard(&m_lock);
  if (m_count > 0) {
    m_readIndex = (m_readIndex + 1) % m_capacity;
    --m_count;
  }
  if (m_count < 1) m_readIndex = 0;
}

void CPacketQueue::Clear() {
  CLockGuard guard(&m_lock);
  m_count = 0;
  m_readIndex = 0;
}

bool CPacketQueue::IsFull() {
  CLockGuard guard(&m_lock);
  return m_count >= m_capacity;
}

bool CPacketQueue::IsEmpty() {
  CLockGuard guard(&m_lock);
  return m_count < 1;
}
