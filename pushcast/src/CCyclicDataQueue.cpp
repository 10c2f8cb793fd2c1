/*
 * Copies byte blocks or 24-bit rows into preallocated slots of one flat buffer and hands the
 * oldest back by pointer. Both append calls end in AppendLocked, while size, tag and time sit in
 * parallel arrays under the same slot number. The consumer calls Peek, reads the block, then Pop;
 * an append in between could, on a full ring, overwrite the very block being read.
 */
#include "src/CCyclicDataQueue.h"

#include <algorithm>
#include <cstring>

#include "win32/base.h"

namespace pushcast {
namespace {

int LimitCapacity(int capacity) {
  return std::clamp(capacity, CCyclicDataQueue::kMinCapacity, CCyclicDataQueue::kMaxCapacity);
}

}  // namespace

// Members are initialised in declaration order, so the limited capacity and block size are ready
// when the vectors are sized from them.
CCyclicDataQueue::CCyclicDataQueue(int blockSize, int capacity)
    : m_capacity(LimitCapacity(capacity)),
      m_blockSize(std::max(blockSize, 0)),
      m_storage(static_cast<size_t>(m_capacity) * static_cast<size_t>(m_blockSize)),
      m_sizes(static_cast<size_t>(m_capacity), 0),
      m_tags(static_cast<size_t>(m_capacity), nullptr),
      m_times(static_cast<size_t>(m_capacity), kNoTime) {}

CCyclicDataQueue::~CCyclicDataQueue() = default;

void CCyclicDataQueue::AppendLocked(const unsigned char* bgr, int width, int height, int srcStride, const void* data,
                                    int size, void* tag, int64_t time) {
  // On a full ring this is the head slot: with capacity 4, head 1 and count 4, (1 + 4) % 4 = 1, so
  // the oldest entry is overwritten and the head then moves to 2.
  const int entry = (m_head + m_count) % m_capacity;
  unsigned char* block = m_storage.data() + static_cast<size_t>(entry) * static_cast<size_t>(m_blockSize);
  int stored = 0;
  if (bgr) {
    const int stride = PaddedStride24(width);
    const int64_t bytes = static_cast<int64_t>(stride) * height;
    if (width > 0 && height > 0 && bytes <= m_blockSize) {
      for (int y = 0; y < height; ++y) {
        memcpy(block + static_cast<size_t>(y) * static_cast<size_t>(stride),
               bgr + static_cast<ptrdiff_t>(y) * srcStride, static_cast<size_t>(width) * 3);
        // Clears the row padding, which would otherwise keep bytes of an earlier entry. Width 5
        // gives a stride of 16 for 15 pixel bytes, so one byte is zeroed.
        memset(block + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(width) * 3, 0,
               static_cast<size_t>(stride - width * 3));
      }
      stored = static_cast<int>(bytes);
    } else {
      OutputDebugStringA("Failed to append data since actual data size is bigger than 'm_dataSize'! \n");
    }
  } else if (data && size > 0) {
    stored = std::min(size, m_blockSize);
    memcpy(block, data, static_cast<size_t>(stored));
  }
  // Reached even when nothing was copied: a rejected picture still takes a slot and, on a full
  // ring, still pushes out the oldest entry.
  m_sizes[static_cast<size_t>(entry)] = stored;
  m_tags[static_cast<size_t>(entry)] = tag;
  m_times[static_cast<size_t>(entry)] = time;
  if (m_count >= m_capacity) {
    m_head = (m_head + 1) % m_capacity;
    OutputDebugStringA("Dropped old data since queue is full! \n");
  } else {
    ++m_count;
  }
}

void CCyclicDataQueue::Append(const void* data, int size, void* tag, int64_t time) {
  std::lock_guard<std::mutex> guard(m_lock);
  AppendLocked(nullptr, 0, 0, 0, data, size, tag, time);
}

void CCyclicDataQueue::AppendImage(const unsigned char* bgr, int width, int height, int srcStride, int64_t time) {
  if (!bgr) return;
  std::lock_guard<std::mutex> guard(m_lock);
  AppendLocked(bgr, width, height, srcStride, nullptr, 0, nullptr, time);
}

void CCyclicDataQueue::Peek(void** data, int* size, void** tag, int64_t* time) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_count < 1) {
    if (data) *data = nullptr;
    if (time) *time = kNoTime;
    return;
  }
  if (data) *data = m_storage.data() + static_cast<size_t>(m_head) * static_cast<size_t>(m_blockSize);
  if (size) *size = m_sizes[static_cast<size_t>(m_head)];
  if (tag) *tag = m_tags[static_cast<size_t>(m_head)];
  if (time) *time = m_times[static_cast<size_t>(m_head)];
}

void CCyclicDataQueue::Pop() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_count > 0) {
    m_head = (m_head + 1) % m_capacity;
    --m_count;
  }
  if (m_count == 0) m_head = 0;
}

void CCyclicDataQueue::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  // Only the indexes are reset; the objects behind the tags are not freed here.
  m_count = 0;
  m_head = 0;
}

bool CCyclicDataQueue::IsFull() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_count >= m_capacity;
}

bool CCyclicDataQueue::IsEmpty() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_count < 1;
}

int CCyclicDataQueue::Count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_count;
}

}  // namespace pushcast
