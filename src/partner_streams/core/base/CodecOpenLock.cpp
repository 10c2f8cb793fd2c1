#include "CodecOpenLock.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "win32/base.h"

namespace {

constexpr DWORD kWaitMs = 3000;

// Named after the executable and the process id, so each process has its own.
class CodecOpenMutex {
 public:
  CodecOpenMutex() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* slash = std::strrchr(path, '/');
    const std::string file = slash ? slash + 1 : path;
    char suffix[48];
    std::snprintf(suffix, sizeof(suffix), "_%d_254846", static_cast<int>(GetCurrentProcessId()));
    m_handle = CreateMutexA(nullptr, FALSE, (file + suffix).c_str());
  }
  ~CodecOpenMutex() {
    if (m_handle) CloseHandle(m_handle);
  }
  CodecOpenMutex(const CodecOpenMutex&) = delete;
  CodecOpenMutex& operator=(const CodecOpenMutex&) = delete;

  bool Acquire() {
    if (!m_handle) return false;
    const DWORD result = WaitForSingleObject(m_handle, kWaitMs);
    if (result == WAIT_OBJECT_0) return true;
    if (result == WAIT_ABANDONED) {
      // A holder died inside: take it again cleanly before trusting it.
      ReleaseMutex(m_handle);
      Sleep(1);
      return WaitForSingleObject(m_handle, kWaitMs) == WAIT_OBJECT_0;
    }
    return false;
  }
  void Release() { ReleaseMutex(m_handle); }

 private:
  HANDLE m_handle = nullptr;
};

// Lives from the library's loading to its unloading.
CodecOpenMutex g_codecOpenMutex;

}  // namespace

int OpenCodecLocked(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) {
  if (!g_codecOpenMutex.Acquire()) return -1;
  const int result = avcodec_open2(context, codec, options);
  g_codecOpenMutex.Release();
  return result;
}
