// Debugger output. There is no debugger to listen here, so text goes to a test sink when one is set,
// else where LIVECOMPANION_DEBUG_OUTPUT says ("stderr" or a file appended to), else nowhere.
// Any thread may call; one mutex keeps texts whole and orders them with sink changes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "win32/base.h"

namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

Win32DebugSink g_sink = nullptr;  // guarded by SinkMutex()
void* g_sinkContext = nullptr;    // guarded by SinkMutex()

void Emit(const char* text) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (g_sink) {
    g_sink(text, g_sinkContext);
    return;
  }
  // Read on every call: the routing is cheap to look up and tests change it at run time.
  const char* target = std::getenv("LIVECOMPANION_DEBUG_OUTPUT");
  if (!target || !*target) return;
  size_t len = std::strlen(text);
  if (std::strcmp(target, "stderr") == 0) {
    std::fwrite(text, 1, len, stderr);
    std::fflush(stderr);
    return;
  }
  // Opened per text so that several processes can share one file and every text is on disk at once.
  if (FILE* f = std::fopen(target, "ae")) {
    std::fwrite(text, 1, len, f);
    std::fclose(f);
  }
}

}  // namespace

void OutputDebugStringA(const char* text) {
  if (!text) return;
  Emit(text);
}

void OutputDebugStringW(const wchar_t* text) {
  if (!text) return;
  Emit(WideToUtf8(text).c_str());
}

// When this returns, no call of the previous sink is running and none will follow. The sink runs
// under the output lock, so it must not produce debugger output itself.
void Win32SetDebugSink(Win32DebugSink sink, void* context) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  g_sink = sink;
  g_sinkContext = context;
}
