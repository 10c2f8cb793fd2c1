// The colour dialog, answered by the installed answerer (win32/color_dialog.h).
#include "win32/color_dialog.h"

#include <mutex>

namespace {

// Allocated once and not freed, so a call made while static objects are being destroyed still
// finds a live mutex.
std::mutex& ColorDialogMutex() {
  static auto* m = new std::mutex;
  return *m;
}

Win32ColorAnswerer g_answerer = nullptr;  // guarded by ColorDialogMutex()
void* g_context = nullptr;                // guarded by ColorDialogMutex()

}  // namespace

void Win32SetColorAnswerer(Win32ColorAnswerer answerer, void* context) {
  std::lock_guard<std::mutex> lock(ColorDialogMutex());
  g_answerer = answerer;
  g_context = context;
}

BOOL ChooseColorW(CHOOSECOLORW* request) {
  if (!request || request->lpfnHook) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Win32ColorAnswer answer;
  {
    // The answerer runs under the lock, so it is called with the context it was installed with; it
    // must not call Win32SetColorAnswerer itself, or it would deadlock.
    std::lock_guard<std::mutex> lock(ColorDialogMutex());
    if (g_answerer) answer = g_answerer(*request, g_context);
  }
  if (!answer.chosen) return FALSE;
  // Only the low 24 bits are kept: 0xFF102030 is stored as 0x102030.
  request->rgbResult = answer.color & 0xFFFFFF;
  return TRUE;
}
