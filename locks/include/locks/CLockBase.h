// A lock that scope guards and owners take and release through one interface.
//
// Threads: as each derived lock says.
#pragma once

class CLockBase {
 public:
  virtual ~CLockBase() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};
