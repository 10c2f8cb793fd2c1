// Internal: the one table of HWNDs in the process. Plain message targets and on-screen windows
// register here alike, so posting, sending and dispatching treat every HWND the same way.
// Thread-safe: any thread may look up; only the owner thread destroys (DestroyWindow checks).
#pragma once

#include <mutex>
#include <unordered_map>
#include <vector>

#include "win32/messages.h"

struct WindowRecord {
  DWORD ownerThread = 0;   // the only thread that runs the procedure and may destroy the window
  WNDPROC proc = nullptr;  // null: messages are accepted and answered with 0
  void* userData = nullptr;
  // The windows layer's own object behind the HWND; null for a plain message target.
  void* impl = nullptr;
  // Called by DestroyWindow on the owner thread after WM_DESTROY, while the HWND is still alive;
  // and, when the owner thread ends, on that thread after the HWND is already dead.
  void (*onDestroy)(HWND hwnd, void* impl) = nullptr;
  bool destroying = false;  // set while DestroyWindow runs, so a nested DestroyWindow does nothing
};

class WindowTable {
 public:
  static WindowTable& Instance();

  // A fresh HWND; values are never reused, so a stale handle stays invalid.
  HWND Add(const WindowRecord& record);
  // False when hwnd is not alive (never registered or already removed).
  bool Get(HWND hwnd, WindowRecord* out) const;
  bool IsAlive(HWND hwnd) const;
  bool SetProc(HWND hwnd, WNDPROC proc);
  bool SetUserData(HWND hwnd, void* userData);
  // Marks the start of a destroy; false when not alive or already being destroyed.
  bool BeginDestroy(HWND hwnd);
  // After it returns the HWND is dead: posts fail, queued messages for it are dropped.
  bool Remove(HWND hwnd);
  // Removes every window of a thread that ends; no procedure is called, but each onDestroy hook
  // runs (without the table's lock) once the windows are dead.
  void RemoveThreadWindows(DWORD threadId);
  // Alive windows in creation order.
  std::vector<HWND> Windows() const;

  // Runs hwnd's procedure on the calling thread when the window is alive and owned by it;
  // else 0. No lock is held during the call.
  LRESULT Call(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) const;

 private:
  WindowTable() = default;
  mutable std::mutex mutex_;
  uintptr_t next_ = 0x10000;
  std::unordered_map<uintptr_t, WindowRecord> windows_;
};
