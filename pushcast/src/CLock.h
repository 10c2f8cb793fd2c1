// The publisher's own re-entrant lock: guards the capturer's picture buffers, the streamer's audio
// state and the watermark maker's bitmaps. Kept in the pushcast namespace so that it never meets the
// assistant's lock of the same name. Any thread; the thread that locks unlocks.
#pragma once

#include <mutex>

namespace pushcast {

class CLock {
 public:
  CLock() = default;
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;
  virtual ~CLock();

  // The same thread may lock again; each Lock needs its Unlock.
  void Lock();
  void Unlock();

 private:
  std::recursive_mutex m_section;
};

// Holds a CLock for one scope.
class CAutoLock {
 public:
  explicit CAutoLock(CLock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~CAutoLock() { m_lock.Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CLock& m_lock;
};

}  // namespace pushcast
