// The re-entrant lock of the GPU library: the critical section with its count of holds that the
// camera devices' base classes lock with too.
#pragma once

#include "locks/CCritSec.h"

namespace Utils {

using ::CCritSec;

}  // namespace Utils
