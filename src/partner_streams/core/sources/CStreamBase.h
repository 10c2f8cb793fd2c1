// Base of every shared source object (cameras, pictures, screen and window captures): several
// openers of one device, picture or window share one object through its use count.
// No lock of its own: the owning source manager calls it under its manager lock.
#pragma once

#include <cstdint>

class CStreamBase {
 public:
  CStreamBase() = default;
  virtual ~CStreamBase() = default;
  CStreamBase(const CStreamBase&) = delete;
  CStreamBase& operator=(const CStreamBase&) = delete;

  // One more opener uses the object.
  void AddUse();
  // One opener is done. True while others still use it (keep the object open); false when this
  // was the last, and the caller closes and deletes the object.
  bool ReleaseUse();
  // Before a forced close of every source of a kind.
  void ResetUseCount();
  int32_t GetUseCount() const { return m_useCount; }

 private:
  int32_t m_useCount = 0;
};
