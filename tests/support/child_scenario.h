// Test helpers for what must not stay with the test process: a scenario run in a child process of
// its own, and a cap on the address space that makes a request for gigabytes fail at once instead
// of filling the machine's memory.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

// Caps this process's address space `headroomBytes` above what it maps now; for the rest of the
// process, so only in a child.
inline bool CapAddressSpace(size_t headroomBytes) {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  if (!(statm >> pages)) return false;
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroomBytes;
  const rlimit cap{limit, limit};
  return setrlimit(RLIMIT_AS, &cap) == 0;
}

// Runs `scenario` in a child that starts the test program anew up to this call (so the test's
// fixture is the child's own); the scenario returns what went wrong, empty when all is well. A
// child that crashes or is killed fails the test as well.
inline void ExpectInAChild(const std::function<std::string()>& scenario) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string wrong = scenario();
        std::fputs(wrong.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(wrong.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
