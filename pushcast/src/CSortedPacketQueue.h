// Encoded packets from the encoding thread to the sending thread, handed out smallest presentation
// time first. A fixed pool of 15 holders bounds it; a full queue refuses and the producer waits.
//
// Threads: one producer and one consumer; every operation takes the queue's own lock.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

struct AVPacket;

namespace pushcast {

class CSortedPacketQueue {
 public:
  static constexpr int kHolders = 15;

  CSortedPacketQueue();
  CSortedPacketQueue(const CSortedPacketQueue&) = delete;
  CSortedPacketQueue& operator=(const CSortedPacketQueue&) = delete;
  // Releases the queued packets and the holders.
  ~CSortedPacketQueue();

  // False when every holder is in use (the caller keeps the packet); else takes it over.
  bool Push(AVPacket* packet, bool isVideo);
  // False when empty; else moves out the packet with the smallest presentation time.
  bool Pop(AVPacket* out, bool* isVideo);
  // Releases every queued packet.
  void Clear();
  int Count();

 private:
  struct Holder {
    AVPacket* packet;
    bool isVideo;
  };
  // Heap order: a holder goes below another when its presentation time is greater.
  static bool Later(const Holder* a, const Holder* b);

  std::vector<Holder> m_holders;
  std::deque<Holder*> m_free;
  std::vector<Holder*> m_heap;
  std::mutex m_lock;
};

}  // namespace pushcast
