// Message calls of the Win32 layer on top of the per-thread queues and the window table.
#include "win32/messages.h"

#include "thread_queue.h"
#include "ui_thread_changes.h"
#include "window_table.h"
#include "windows_internal.h"

namespace {

// Stamps the message with the current tick count and a zero point; Win32PostPointerMessage
// overwrites the point afterwards.
MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}};
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

void Win32EnsureThreadQueue() { ThreadQueue::Current(); }

// The calling thread becomes the owner, so posts to the new handle go to its queue and only it may
// destroy the window.
HWND Win32CreateMessageTarget(WNDPROC proc, void* userData) {
  auto queue = ThreadQueue::Current();
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return nullptr;
  }
  WindowRecord record;
  record.ownerThread = queue->ThreadId();
  record.proc = proc;
  record.userData = userData;
  return WindowTable::Instance().Add(record);
}

// Owner thread only. The handle stays in the table while WM_DESTROY and onDestroy run, so both can
// still look it up; it is removed last.
BOOL DestroyWindow(HWND hwnd) {
  WindowTable& table = WindowTable::Instance();
  WindowRecord record;
  if (!table.Get(hwnd, &record)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (record.ownerThread != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
  // A second DestroyWindow from inside WM_DESTROY finds the destroy under way and does nothing.
  if (!table.BeginDestroy(hwnd)) return TRUE;
  table.Call(hwnd, WM_DESTROY, 0, 0);
  // Uses the copy taken before WM_DESTROY, so a change the procedure makes to the table's record
  // is not seen here.
  if (record.onDestroy) record.onDestroy(hwnd, record.impl);
  // The owner check above makes the current queue the one that SetTimer put this window's timers
  // in.
  if (auto queue = ThreadQueue::Current()) queue->KillWindowTimers(hwnd);
  table.Remove(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return WindowTable::Instance().IsAlive(hwnd) ? TRUE : FALSE; }

// On an unknown handle the result is 0 and *pid is left unwritten.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid) {
  WindowRecord record;
  if (!WindowTable::Instance().Get(hwnd, &record)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (pid) *pid = GetCurrentProcessId();
  return record.ownerThread;
}

void* Win32GetWindowUserData(HWND hwnd) {
  WindowRecord record;
  return WindowTable::Instance().Get(hwnd, &record) ? record.userData : nullptr;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // Each window gets its own post, and a failed one is ignored: a broadcast returns TRUE
    // regardless.
    for (HWND window : Win32TopLevelWindows()) PostMessageW(window, msg, wParam, lParam);
    return TRUE;
  }
  std::shared_ptr<ThreadQueue> queue;
  if (!hwnd) {
    // Without a window the message goes to the caller's own queue, with a null hwnd.
    queue = ThreadQueue::Current();
  } else {
    WindowRecord record;
    if (!WindowTable::Instance().Get(hwnd, &record)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    queue = ThreadQueue::Find(record.ownerThread);
  }
  if (!queue || !queue->Post(MakeMessage(hwnd, msg, wParam, lParam))) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  return TRUE;
}

// On the owner's thread the procedure is called directly, past the queue. From another thread the
// message is handed to the owner's queue and the caller waits for the reply. Since 0 may also be a
// real result, only the last error tells a failure apart.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowTable& table = WindowTable::Instance();
  WindowRecord record;
  if (!table.Get(hwnd, &record)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (record.ownerThread == GetCurrentThreadId()) return table.Call(hwnd, msg, wParam, lParam);

  std::shared_ptr<ThreadQueue> self = ThreadQueue::Current();
  std::shared_ptr<ThreadQueue> target = ThreadQueue::Find(record.ownerThread);
  if (!self || !target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  SentMessage sent;
  sent.hwnd = hwnd;
  sent.message = msg;
  sent.wParam = wParam;
  sent.lParam = lParam;
  sent.sender = self;
  // The target gets a pointer into this stack frame, so once Deliver succeeds the function must
  // not return before AwaitReply does.
  if (!target->Deliver(&sent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  self->AwaitReply(&sent);
  return sent.result;
}

BOOL Win32PostPointerMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, POINT screen) {
  WindowRecord record;
  if (!WindowTable::Instance().Get(hwnd, &record)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  std::shared_ptr<ThreadQueue> queue = ThreadQueue::Find(record.ownerThread);
  MSG posted = MakeMessage(hwnd, msg, wParam, lParam);
  // The position is the caller's screen point, not the zero point that ordinary posts carry.
  posted.pt = screen;
  if (!queue || !queue->Post(posted, true)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  return TRUE;
}

// The message has a null hwnd, so DispatchMessageW drops it; the receiving loop must handle it
// itself.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto queue = ThreadQueue::Find(threadId);
  if (!queue || !queue->Post(MakeMessage(nullptr, msg, wParam, lParam))) return Fail(ERROR_INVALID_THREAD_ID);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  if (auto queue = ThreadQueue::Current()) queue->PostQuit(exitCode);
}

// Returns 1 for a message, 0 for WM_QUIT and -1 for an error, so a loop that tests only for
// non-zero keeps running on errors.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT minFilter, UINT maxFilter) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto queue = ThreadQueue::Current();
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return -1;
  }
  bool pointer = false;
  if (queue->Receive(msg, hwnd, minFilter, maxFilter, PM_REMOVE, true, &pointer) < 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  if (pointer) TakePointerMessage(msg);
  return msg->message == WM_QUIT ? 0 : 1;
}

// Does not wait. FALSE means either no message or an error, and WM_QUIT gives TRUE like any other
// message, so callers must check for it themselves.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT minFilter, UINT maxFilter, UINT removeFlags) {
  if (!msg) return Fail(ERROR_INVALID_PARAMETER);
  auto queue = ThreadQueue::Current();
  if (!queue) return Fail(ERROR_INVALID_THREAD_ID);
  bool pointer = false;
  const int got = queue->Receive(msg, hwnd, minFilter, maxFilter, removeFlags, false, &pointer);
  if (got < 0) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (got > 0 && pointer) TakePointerMessage(msg);
  return got > 0 ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  if (msg->message == WM_UI_THREAD_CHANGE) {
    // Only the owner thread runs a window's changes, as it would run the window's procedure.
    WindowRecord record;
    // The window may have gone since the change was posted; the change is then dropped.
    if (WindowTable::Instance().Get(msg->hwnd, &record) && record.ownerThread == GetCurrentThreadId())
      RunUiThreadChange(*msg);
    return 0;
  }
  return WindowTable::Instance().Call(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Timers live in the calling thread's queue, hence the owner check for a window's timer; a null
// hwnd skips it. Callbacks are refused, and failure returns 0.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs, TIMERPROC proc) {
  if (proc) return Fail(ERROR_INVALID_PARAMETER);
  if (hwnd) {
    WindowRecord record;
    if (!WindowTable::Instance().Get(hwnd, &record)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (record.ownerThread != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
  }
  auto queue = ThreadQueue::Current();
  if (!queue) return Fail(ERROR_INVALID_THREAD_ID);
  return queue->SetTimer(hwnd, id, periodMs);
}

// Searches only the calling thread's queue, so a timer set on another thread is not found and the
// call fails.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto queue = ThreadQueue::Current();
  if (!queue || !queue->KillTimer(hwnd, id)) return Fail(ERROR_INVALID_PARAMETER);
  return TRUE;
}

UINT Win32GetTimerPeriod(HWND hwnd, UINT_PTR id) {
  auto queue = ThreadQueue::Current();
  return queue ? queue->TimerPeriod(hwnd, id) : 0;
}
