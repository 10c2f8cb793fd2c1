// The start helper every program's main calls before anything else.
#include <csignal>

#include "win32/base.h"

void Win32StartProcess() {
  // Without this a write past RLIMIT_FSIZE kills the process and leaves temporary files behind;
  // ignored, the write fails with EFBIG and the caller keeps the old file.
  signal(SIGXFSZ, SIG_IGN);
}
