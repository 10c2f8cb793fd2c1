// Bounded ring of fixed-size blocks (finished pictures) from the capturer's decode thread to the
// streamer's encoding thread. A full ring overwrites its oldest entry.
//
// Threads: one producer and one consumer; every operation takes the ring's own lock. The block that
// Peek hands out stays the consumer's to read only while the producer cannot append: the streamer
// serialises Append and the Peek-to-Pop span with a lock of its own.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace pushcast {

class CCyclicDataQueue {
 public:
  static constexpr int kMinCapacity = 4;
  static constexpr int kMaxCapacity = 1024;
  static constexpr int64_t kNoTime = INT64_MIN;

  // The capacity is limited to 4..1024; every block holds blockSize bytes.
  CCyclicDataQueue(int blockSize, int capacity);
  CCyclicDataQueue(const CCyclicDataQueue&) = delete;
  CCyclicDataQueue& operator=(const CCyclicDataQueue&) = delete;
  virtual ~CCyclicDataQueue();

  // Stores min(size, block size) bytes with the tag and time as the newest entry; a full ring drops
  // its oldest entry.
  void Append(const void* data, int size, void* tag, int64_t time);
  // Stores a 24-bit picture with rows padded to 4 bytes, reading `height` rows `srcStride` bytes
  // apart; a picture that does not fit a block is stored with size 0.
  void AppendImage(const unsigned char* bgr, int width, int height, int srcStride, int64_t time);
  // The oldest entry without removing it. When empty: *data null, *time kNoTime, size and tag
  // untouched. Any out pointer may be null.
  void Peek(void** data, int* size, void** tag, int64_t* time);
  // Removes the oldest entry.
  void Pop();
  void Clear();
  bool IsFull();
  bool IsEmpty();
  int Count();
  int Capacity() const { return m_capacity; }
  int BlockSize() const { return m_blockSize; }

 private:
  void AppendLocked(const unsigned char* bgr, int width, int height, int srcStride, const void* data, int size,
                    void* tag, int64_t time);

  const int m_capacity;
  const int m_blockSize;
  std::vector<unsigned char> m_storage;  // capacity × block size bytes
  std::vector<int> m_sizes;
  std::vector<void*> m_tags;
  std::vector<int64_t> m_times;
  int m_count = 0;
  int m_head = 0;
  std::mutex m_lock;
};

// Bytes of one 24-bit row padded to a multiple of 4.
inline int PaddedStride24(int width) { return ((width * 24 + 31) / 8) & ~3; }

}  // namespace pushcast
