/*
 * Forwards to a recursive mutex; each Lock needs its own Unlock.
 */
#include "core/CLock.h"

namespace assist {

void CLock::Lock() { mutex_.lock(); }

void CLock::Unlock() { mutex_.unlock(); }

}  // namespace assist
