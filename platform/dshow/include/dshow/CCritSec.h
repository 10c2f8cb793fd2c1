// A critical section: re-entrant for the thread that holds it, as the platform's are.
#pragma once

#include <mutex>

#include "dshow/com.h"

class DSHOW_API CCritSec {
 public:
  CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};
