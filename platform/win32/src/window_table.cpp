/*
 * Maps each handle in the process to a copy of its window's record, under one mutex. Lookups hand
 * out copies, and the mutex is released before a procedure, a destroy hook or the dropping of
 * queued changes runs, so these may call back into the table. Destroying one window goes through
 * BeginDestroy and Remove; a thread that ends has its windows removed together.
 */
#include "window_table.h"

#include <algorithm>

#include "ui_thread_changes.h"

namespace {
uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }
}  // namespace

WindowTable& WindowTable::Instance() {
  // Never destroyed: threads may still post while the process exits.
  static WindowTable* table = new WindowTable;
  return *table;
}

HWND WindowTable::Add(const WindowRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Steps of 4 keep the special values (-1, -2, -3) and small integers out of the range.
  const uintptr_t key = next_;
  // Handles only grow (0x10000, 0x10004, 0x10008), which keeps stale ones dead and lets Windows()
  // recover the creation order.
  next_ += 4;
  WindowRecord stored = record;
  // A record copied from a window being destroyed would otherwise make BeginDestroy refuse the new
  // one.
  stored.destroying = false;
  windows_.emplace(key, stored);
  return reinterpret_cast<HWND>(key);
}

bool WindowTable::Get(HWND hwnd, WindowRecord* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(Key(hwnd));
  if (it == windows_.end()) return false;
  if (out) *out = it->second;
  return true;
}

bool WindowTable::IsAlive(HWND hwnd) const {
  if (!hwnd) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return windows_.count(Key(hwnd)) != 0;
}

bool WindowTable::SetProc(HWND hwnd, WNDPROC proc) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(Key(hwnd));
  if (it == windows_.end()) return false;
  it->second.proc = proc;
  return true;
}

bool WindowTable::SetUserData(HWND hwnd, void* userData) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(Key(hwnd));
  if (it == windows_.end()) return false;
  it->second.userData = userData;
  return true;
}

bool WindowTable::BeginDestroy(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(Key(hwnd));
  // Test and set share one lock, so only the first call gets true. The window stays alive and
  // callable until Remove.
  if (it == windows_.end() || it->second.destroying) return false;
  it->second.destroying = true;
  return true;
}

bool WindowTable::Remove(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (windows_.erase(Key(hwnd)) == 0) return false;
  }
  // After the erase, so that no post can queue a change that outlives this drop.
  DropUiThreadChanges(hwnd);
  return true;
}

void WindowTable::RemoveThreadWindows(DWORD threadId) {
  // Copies are kept because the hooks run after the entries are gone. By then all the thread's
  // windows are dead, and the hooks run in no set order.
  std::vector<std::pair<HWND, WindowRecord>> removed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = windows_.begin(); it != windows_.end();) {
      if (it->second.ownerThread == threadId) {
        removed.emplace_back(reinterpret_cast<HWND>(it->first), it->second);
        it = windows_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The windows layer still frees what stands behind each window (its X11 window).
  for (const auto& [hwnd, record] : removed) {
    DropUiThreadChanges(hwnd);
    if (record.onDestroy) record.onDestroy(hwnd, record.impl);
  }
}

std::vector<HWND> WindowTable::Windows() const {
  std::vector<uintptr_t> keys;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    keys.reserve(windows_.size());
    for (const auto& entry : windows_) keys.push_back(entry.first);
  }
  // The hash map has no order of its own; ascending keys are creation order.
  std::sort(keys.begin(), keys.end());
  std::vector<HWND> result;
  result.reserve(keys.size());
  for (uintptr_t key : keys) result.push_back(reinterpret_cast<HWND>(key));
  return result;
}

LRESULT WindowTable::Call(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) const {
  const DWORD self = GetCurrentThreadId();
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(Key(hwnd));
    if (it == windows_.end() || it->second.ownerThread != self) return 0;
    // Copied out so that the procedure may replace itself or remove its window while it runs; a
    // new procedure takes effect from the next call.
    proc = it->second.proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}
