// The top-level windows of other programs that a window or game capture can take, and the text that
// names one of them to the engine.
//
// Threads: each picker owns its instance and uses it on one thread.
#pragma once

#include <vector>

#include "win32/base.h"

struct WindowRecord {
  HWND hwnd;
  wchar_t className[260];
  wchar_t exeName[260];  // file name of the process image, without folder
  wchar_t title[260];
};

class CWindowCapture {
 public:
  // Walking modes: every window that passes the checks, minimised ones included; or only windows
  // that show something (not minimised, a client area of some size).
  static constexpr int kAllWindows = 0;
  static constexpr int kShownWindows = 1;
  static constexpr size_t kIdCapacity = 260;

  // Lists the windows anew, top of the z-order first.
  void Refresh(int mode);
  int GetCount() const { return static_cast<int>(windows_.size()); }
  // Copies record `index`; an index out of range leaves *out as it was.
  void GetAt(int index, WindowRecord* out) const;
  // "title:class:exe" in UTF-8, each part cut to 127 bytes with "#" and ":" escaped; out holds
  // kIdCapacity bytes. Nothing happens when a pointer is null.
  static void MakeWindowId(const wchar_t* title, const wchar_t* className, const wchar_t* exeName, char* out);

 private:
  std::vector<WindowRecord> windows_;
};
