#include "utils/CodecLock.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "win32/base.h"

namespace utils {
namespace {

constexpr DWORD kWaitMs = 3000;

std::mutex g_handleLock;
HANDLE g_codecMutex = nullptr;  // under g_handleLock
// Acquisitions the calling thread made, so that UnlockCodec gives back every one of them.
thread_local int t_held = 0;

HANDLE CurrentHandle() {
  std::lock_guard<std::mutex> guard(g_handleLock);
  return g_codecMutex;
}

}  // namespace

std::string CodecLockName() {
  const std::string path = Win32ExecutablePath();
  const size_t slash = path.find_last_of("/\\");
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  char suffix[32];
  snprintf(suffix, sizeof(suffix), "_%d_254846", static_cast<int>(GetCurrentProcessId()));
  return file + suffix;
}

void CreateCodecLock() {
  // A program that never uninitialises the library still removes its lock's named object when it ends.
  static std::once_flag closeAtExit;
  std::call_once(closeAtExit, [] { std::atexit(CloseCodecLock); });
  std::lock_guard<std::mutex> guard(g_handleLock);
  if (!g_codecMutex) g_codecMutex = CreateMutexA(nullptr, FALSE, CodecLockName().c_str());
}

void CloseCodecLock() {
  std::lock_guard<std::mutex> guard(g_handleLock);
  if (g_codecMutex) {
    CloseHandle(g_codecMutex);
    g_codecMutex = nullptr;
  }
}

bool LockCodec() {
  HANDLE h = CurrentHandle();
  if (!h) {
    CreateCodecLock();
    h = CurrentHandle();
  }
  if (!h) return false;
  DWORD result = WaitForSingleObject(h, kWaitMs);
  if (result == WAIT_OBJECT_0) {
    ++t_held;
    return true;
  }
  if (result == WAIT_ABANDONED) {
    // The previous holder ended without releasing: the wait handed the mutex over; wait once more
    // as the original does, and give both back later.
    ++t_held;
    Sleep(1);
    result = WaitForSingleObject(h, kWaitMs);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
      ++t_held;
      return true;
    }
    UnlockCodec();
  }
  return false;
}

void UnlockCodec() {
  HANDLE h = CurrentHandle();
  while (t_held > 0) {
    --t_held;
    if (h) ReleaseMutex(h);
  }
}

int OpenCodecLocked(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) {
  if (!LockCodec()) return -1;
  const int result = avcodec_open2(context, codec, options);
  UnlockCodec();
  return result;
}

}  // namespace utils
