// The assistant's lock interface: Lock and Unlock around short critical regions, or a scope guard
// where a region has several exits. Kept in its own namespace: the publisher library and the
// desktop application have lock classes of the same names.
#pragma once

namespace assist {

class CLockBase {
 public:
  virtual ~CLockBase() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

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
