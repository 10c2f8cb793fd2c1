// A module carrying its own copy of the logging library, for tests that load two of them.
#include "log.h"

#define LOG_COPY_API extern "C" __attribute__((visibility("default")))

LOG_COPY_API void LogCopySetLevel(int level) { LogSetLevel(level); }

LOG_COPY_API void LogCopyWrite(int level, const char* text) {
  WriteLog(level, "copy.cpp", 11, "Copy::Write", "%s", text);
}
