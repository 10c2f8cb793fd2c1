// A critical section: re-entrant for the thread that holds it, as the platform's are. One body with
// the GPU library's lock.
#pragma once

#include "locks/CCritSec.h"
