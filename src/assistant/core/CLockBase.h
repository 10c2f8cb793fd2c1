// The assistant's lock interface: Lock and Unlock around short critical regions, or a scope guard
// where a region has several exits. The interface is the one the desktop application's locks share.
#pragma once

#include "locks/CLockBase.h"

namespace assist {

using ::CLockBase;

// Holds a lock from its construction to its destruction.
class CScopedLock {
 public:
  explicit CScopedLock(CLockBase& lock) : lock_(lock) { lock_.Lock(); }
  ~CScopedLock() { lock_.Unlock(); }
  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;

 private:
  CLockBase& lock_;
};

}  // namespace assist
