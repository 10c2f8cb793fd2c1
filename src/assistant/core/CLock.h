// A critical-section lock: re-entrant on the thread that holds it. Any thread.
#pragma once

#include <mutex>

#include "core/CLockBase.h"

namespace assist {

class CLock : public CLockBase {
 public:
  CLock() = default;
  ~CLock() override = default;
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;

  void Lock() override;
  void Unlock() override;

 private:
  std::recursive_mutex mutex_;
};

}  // namespace assist
