// A program that crashes on purpose, for the crash-handling tests.
// Arguments: the dump's file name in the data folder, then how to crash:
//   "fault"   a write to an unmapped address;
//   "abort"   abort();
//   "replace" a second filter is set after the dump's (the call must return null; the second filter
//             would leave "replaced-filter-ran" in the data folder), then the same fault.
// Exit code 3 when the second filter call did not return null.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/crash.h"

namespace {

char g_markerPath[4096];

LONG ReplacedFilter(EXCEPTION_POINTERS*) {
  const int fd = open(g_markerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string data = Win32UserDataDir();
  if (!Win32InstallCrashDump(data + "/" + argv[1])) return 2;
  const std::string how = argv[2];
  if (how == "abort") std::abort();
  if (how == "replace") {
    const std::string marker = data + "/replaced-filter-ran";
    std::memcpy(g_markerPath, marker.c_str(), marker.size() + 1);
    if (SetUnhandledExceptionFilter(&ReplacedFilter) != nullptr) return 3;
  }
  // Not null, so that the null-pointer check of the sanitizer build does not report it first.
  volatile uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
  return 0;
}
