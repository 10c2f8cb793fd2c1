// For programs that hold many connections, often both their ends: the open-file limit raised to
// the hard limit.
#pragma once

#include <sys/resource.h>

// True when the limit is now at least `wanted`.
inline bool RaiseOpenFileLimit(rlim_t wanted = 0) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  }
  return files.rlim_cur >= wanted;
}
