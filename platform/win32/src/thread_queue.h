// Internal: the message queue of one thread. Any thread posts and delivers sent messages; only the
// owner thread receives, waits for replies and keeps timers. No lock is held while a procedure runs,
// and posting never waits for the owner.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "win32/messages.h"

class ThreadQueue;

// A message sent from another thread. Lives on the sender's stack until `done`, which only the
// sender's queue mutex guards.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<ThreadQueue> sender;
};

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD threadId) : threadId_(threadId) {}
  DWORD ThreadId() const { return threadId_; }

  // The calling thread's queue, made on first use; null once the thread has begun to end.
  static std::shared_ptr<ThreadQueue> Current();
  // The queue of a live thread, or null. Any thread.
  static std::shared_ptr<ThreadQueue> Find(DWORD threadId);
  // Ends the calling thread's queue: unregistered, pending senders answered with 0, queued messages
  // and timers dropped, the thread's windows removed. When it returns, posts to the thread fail.
  // Runs from the thread-local destructor, or earlier for threads we start.
  static void EndCurrent();

  // Any thread. False when the queue has ended. `pointer`: the message reports the X server's pointer
  // (its screen point in msg.pt), which the receiving thread's mouse capture may take over.
  bool Post(const MSG& msg, bool pointer = false);
  // Any thread but the owner. False (nothing queued) when the queue has ended.
  bool Deliver(SentMessage* sent);
  // Owner thread.
  void PostQuit(int exitCode);

  // Owner thread. Runs incoming sent messages, then takes the first message passing the filters
  // (removing it when PM_REMOVE is set); with `wait`, blocks until one comes.
  // 1: *out filled; 0: nothing (only without wait); -1: the hwnd filter is not a window. *pointer
  // (when given) tells whether the message came posted as the pointer's.
  int Receive(MSG* out, HWND filter, UINT minFilter, UINT maxFilter, UINT flags, bool wait, bool* pointer = nullptr);
  // Owner thread: waits until `sent` (delivered to another queue) is answered, running the
  // messages sent to this thread meanwhile.
  void AwaitReply(SentMessage* sent);
  // The receiving thread answers; after it returns `sent` may be gone.
  static void Reply(SentMessage* sent, LRESULT result);

  // Any thread: hwnd, a window of this thread, has an update area. WM_PAINT is made for it when no
  // posted message passes the filters (before timers), and again until RemovePaint.
  void AddPaint(HWND hwnd);
  void RemovePaint(HWND hwnd);

  // Owner thread.
  UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs);
  bool KillTimer(HWND hwnd, UINT_PTR id);
  void KillWindowTimers(HWND hwnd);
  // The armed timer's period; 0 when it is not armed.
  UINT TimerPeriod(HWND hwnd, UINT_PTR id);

 private:
  struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT periodMs;
    ULONGLONG due;
  };

  // Runs one incoming sent message if any; called and returns with `lock` held.
  bool RunOneSent(std::unique_lock<std::mutex>& lock);
  bool TakePosted(MSG* out, HWND filter, UINT minFilter, UINT maxFilter, bool remove, bool* pointer);
  bool TakePaint(MSG* out, HWND filter, UINT minFilter, UINT maxFilter);
  // Earliest due timer passing the filters; its due time in *due when none is due yet.
  Timer* DueTimer(HWND filter, UINT minFilter, UINT maxFilter, ULONGLONG now, ULONGLONG* due);

  const DWORD threadId_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ended_ = false;
  struct Posted {
    MSG msg;
    bool pointer;
  };
  std::deque<Posted> posted_;
  std::deque<SentMessage*> sent_;
  bool quit_ = false;
  int quitCode_ = 0;
  std::vector<HWND> paint_;    // windows with an update area, in the order they got one
  std::vector<Timer> timers_;  // owner thread only
  UINT_PTR nextThreadTimerId_ = 1;
};
