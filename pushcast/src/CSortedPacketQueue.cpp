/*
 * Keeps a fixed set of preallocated packets that circulate between a free list and a heap ordered
 * by presentation time. Push moves a packet's contents into a free holder, and Pop moves the
 * earliest one out and frees its holder. A holder is in one of the two lists at a time.
 */
#include "src/CSortedPacketQueue.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pushcast {

CSortedPacketQueue::CSortedPacketQueue() : m_holders(kHolders) {
  m_heap.reserve(kHolders);
  // The lists point into m_holders, so that vector must not be resized afterwards.
  for (Holder& h : m_holders) {
    h.packet = av_packet_alloc();
    h.isVideo = false;
    m_free.push_back(&h);
  }
}

CSortedPacketQueue::~CSortedPacketQueue() {
  Clear();
  for (Holder& h : m_holders) av_packet_free(&h.packet);
}

// Standard heaps put the greatest element on top, so the comparison is reversed: times 40, 0, 20
// come out as 0, 20, 40.
bool CSortedPacketQueue::Later(const Holder* a, const Holder* b) { return a->packet->pts > b->packet->pts; }

bool CSortedPacketQueue::Push(AVPacket* packet, bool isVideo) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!packet || m_free.empty()) return false;
  Holder* h = m_free.front();
  if (!h->packet) return false;
  m_free.pop_front();
  av_packet_move_ref(h->packet, packet);
  h->isVideo = isVideo;
  m_heap.push_back(h);
  std::push_heap(m_heap.begin(), m_heap.end(), Later);
  return true;
}

bool CSortedPacketQueue::Pop(AVPacket* out, bool* isVideo) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!out || m_heap.empty()) return false;
  std::pop_heap(m_heap.begin(), m_heap.end(), Later);
  Holder* h = m_heap.back();
  m_heap.pop_back();
  av_packet_move_ref(out, h->packet);
  if (isVideo) *isVideo = h->isVideo;
  h->isVideo = false;
  m_free.push_back(h);
  return true;
}

void CSortedPacketQueue::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  for (Holder* h : m_heap) {
    av_packet_unref(h->packet);
    h->isVideo = false;
    m_free.push_back(h);
  }
  m_heap.clear();
}

int CSortedPacketQueue::Count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_heap.size());
}

}  // namespace pushcast
