#include "src/CCritSec.h"

#include <algorithm>

namespace Utils {

void CCritSec::Lock() {
  m_section.lock();
  m_lockCount = std::max(m_lockCount, 0) + 1;
}

void CCritSec::Unlock() {
  // The count belongs to the holder: change it before another thread can enter.
  --m_lockCount;
  m_section.unlock();
}

}  // namespace Utils
