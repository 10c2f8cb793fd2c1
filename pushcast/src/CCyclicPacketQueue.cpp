/*
 * Passes packets on by moving their buffer references between the caller's AVPacket and structs
 * allocated once in the constructor. PutPacket fills the slot behind the newest entry and
 * GetPacket empties the head slot, so a slot owns data only while it is queued.
 */
#include "src/CCyclicPacketQueue.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "log.h"

namespace pushcast {

CCyclicPacketQueue::CCyclicPacketQueue() {
  for (int i = 0; i < kSlots; ++i) {
    m_slots[i] = av_packet_alloc();
    m_video[i] = false;
  }
}

CCyclicPacketQueue::~CCyclicPacketQueue() {
  Clear();
  for (AVPacket*& slot : m_slots) av_packet_free(&slot);
}

bool CCyclicPacketQueue::PutPacket(AVPacket* packet, bool isVideo) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!packet || m_count >= m_capacity) return false;
  const int slot = (m_head + m_count) % m_capacity;
  // The slot is null if its allocation failed; the packet then stays with the caller, as on a full
  // ring.
  if (!m_slots[slot]) return false;
  av_packet_move_ref(m_slots[slot], packet);
  m_video[slot] = isVideo;
  ++m_count;
  return true;
}

bool CCyclicPacketQueue::GetPacket(AVPacket* out, bool* isVideo) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!out || m_count < 1) return false;
  av_packet_move_ref(out, m_slots[m_head]);
  if (isVideo) *isVideo = m_video[m_head];
  if (!out->buf) LOGE("assert");
  m_head = (m_head + 1) % m_capacity;
  --m_count;
  return true;
}

void CCyclicPacketQueue::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  // Visits only queued slots, across the wrap: head 62 with count 4 releases 62, 63, 0 and 1.
  for (int i = 0; i < m_count; ++i) {
    AVPacket* slot = m_slots[(m_head + i) % m_capacity];
    if (slot) av_packet_unref(slot);
  }
  m_count = 0;
  m_head = 0;
}

int CCyclicPacketQueue::Count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_count;
}

}  // namespace pushcast
