#include "win32/xlib_threads.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <mutex>

#include "win32/display_loss.h"

namespace {
Display* g_holder = nullptr;  // never closed: see the header
}

void Win32InitXlibThreads() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    g_holder = XOpenDisplay(nullptr);
    if (!g_holder) return;
    Win32KeepConnectionOnLoss(g_holder);
    // Any extension of that library joins the connection to its bookkeeping.
    XShmQueryExtension(g_holder);
  });
}
