// CCriticalSectionLock and CLockGuard are wholly inline; this unit keeps the header compiled on
// its own so that it stays self-contained.
#include "CCriticalSectionLock.h"
