// The start helper every program's main calls before anything else.
#include <csignal>

#include "named_shm.h"
#include "win32/base.h"

bool Win32StartProcess() {
  // Without this a write past RLIMIT_FSIZE kills the process and leaves temporary files behind;
  // ignored, the write fails with EFBIG and the caller keeps the old file.
  signal(SIGXFSZ, SIG_IGN);
  // A refused namespace is said on standard error; nothing may run under it.
  if (!Win32RunNamespace(nullptr)) return false;
  // Names of processes that were killed (the log mutex and the codec lock carry the pid in theirs)
  // would otherwise stay for ever.
  Win32SweepNamedObjects();
  return true;
}

int Win32SweepNamedObjects() { return Win32NamedShm::SweepOrphans(); }
