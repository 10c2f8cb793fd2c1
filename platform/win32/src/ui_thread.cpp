#include "win32/ui_thread.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "ui_thread_changes.h"

namespace {

// The message carries only a number: a change whose message the queue drops with its dead window is
// still reachable here, so it is freed, never leaked.
class PendingChanges {
 public:
  static PendingChanges& Instance() {
    // Never destroyed: windows of threads that end during process exit still drop their changes.
    static auto* const instance = new PendingChanges;
    return *instance;
  }

  uint64_t Add(HWND hwnd, std::function<void()> change) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t token = next_++;
    byWindow_[Key(hwnd)].emplace(token, std::move(change));
    return token;
  }

  // Empty when the change was dropped or already taken. Changes are destroyed outside the lock by
  // the caller, as they may post again.
  std::function<void()> Take(HWND hwnd, uint64_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto window = byWindow_.find(Key(hwnd));
    if (window == byWindow_.end()) return {};
    auto it = window->second.find(token);
    if (it == window->second.end()) return {};
    std::function<void()> change = std::move(it->second);
    window->second.erase(it);
    if (window->second.empty()) byWindow_.erase(window);
    return change;
  }

  std::unordered_map<uint64_t, std::function<void()>> TakeAll(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::unordered_map<uint64_t, std::function<void()>> changes;
    auto window = byWindow_.find(Key(hwnd));
    if (window == byWindow_.end()) return changes;
    changes.swap(window->second);
    byWindow_.erase(window);
    return changes;
  }

 private:
  static uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

  std::mutex mutex_;
  uint64_t next_ = 1;
  std::unordered_map<uintptr_t, std::unordered_map<uint64_t, std::function<void()>>> byWindow_;  // under mutex_
};

}  // namespace

BOOL PostToUiThread(HWND hwnd, std::function<void()> change) {
  if (!hwnd || !change) return FALSE;
  PendingChanges& pending = PendingChanges::Instance();
  // Queued before the post, so that the window's thread finds it whenever the message arrives; a
  // window that dies after this point drops it with its other changes.
  const uint64_t token = pending.Add(hwnd, std::move(change));
  if (PostMessageW(hwnd, WM_UI_THREAD_CHANGE, 0, static_cast<LPARAM>(token))) return TRUE;
  pending.Take(hwnd, token);  // the window is gone: freed here, never called
  return FALSE;
}

void RunUiThreadChange(const MSG& msg) {
  std::function<void()> change = PendingChanges::Instance().Take(msg.hwnd, static_cast<uint64_t>(msg.lParam));
  if (change) change();
}

void DropUiThreadChanges(HWND hwnd) { PendingChanges::Instance().TakeAll(hwnd); }
