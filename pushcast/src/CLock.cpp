/*
 * Forwards each call to a recursive mutex owned by the lock.
 */
#include "src/CLock.h"

namespace pushcast {

CLock::~CLock() = default;

void CLock::Lock() { m_section.lock(); }

void CLock::Unlock() { m_section.unlock(); }

}  // namespace pushcast
