/*
 * Gives a thread its own queue, which other threads feed and the owner empties. A producer appends
 * under the queue's mutex and wakes the owner; Receive tries sent messages, posted ones, the quit
 * flag, paint requests and timers in that order. A send between threads puts a pointer on the
 * receiver's queue while the sender waits on its own until Reply. Two queue mutexes are never held
 * together, but the window table's lock is taken inside one, so the table must not call into a
 * queue while locked.
 */
#include "thread_queue.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "window_table.h"

namespace {

struct QueueRegistry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

QueueRegistry& Registry() {
  // Never destroyed: threads may still post while the process exits.
  static QueueRegistry* registry = new QueueRegistry;
  return *registry;
}

// Owns the thread's queue; its destructor ends the queue when the thread ends.
struct QueueSlot {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueSlot() { ThreadQueue::EndCurrent(); }
};

thread_local QueueSlot tlsSlot;
// Trivially destructible, so it can still be read after the slot's destructor ran.
thread_local bool tlsEnded = false;

// A null filter accepts any window, -1 only messages without one. The range is inclusive and only
// 0, 0 lifts it: with minimum 5 and maximum 0 nothing passes.
bool PassesFilter(HWND hwnd, UINT message, HWND filter, UINT minFilter, UINT maxFilter) {
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (hwnd) return false;
  } else if (filter && hwnd != filter) {
    return false;
  }
  if (minFilter == 0 && maxFilter == 0) return true;
  return message >= minFilter && message <= maxFilter;
}

bool IsWindowFilter(HWND filter) { return filter && filter != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)); }

}  // namespace

std::shared_ptr<ThreadQueue> ThreadQueue::Current() {
  if (tlsEnded) return nullptr;
  QueueSlot& slot = tlsSlot;
  if (!slot.queue) {
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    QueueRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.queues[queue->ThreadId()] = queue;
    slot.queue = std::move(queue);
  }
  return slot.queue;
}

std::shared_ptr<ThreadQueue> ThreadQueue::Find(DWORD threadId) {
  QueueRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.queues.find(threadId);
  return it == registry.queues.end() ? nullptr : it->second;
}

void ThreadQueue::EndCurrent() {
  if (tlsEnded) return;
  // Set first, so that destroy hooks run below cannot bring a new queue into being, and the slot's
  // destructor does nothing after an early call.
  tlsEnded = true;
  std::shared_ptr<ThreadQueue> queue = std::move(tlsSlot.queue);
  if (!queue) return;
  {
    QueueRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.queues.find(queue->threadId_);
    if (it != registry.queues.end() && it->second == queue) registry.queues.erase(it);
  }
  std::deque<SentMessage*> waiting;
  {
    std::lock_guard<std::mutex> lock(queue->mutex_);
    // Closing and emptying under one lock leaves no gap: an earlier Deliver is answered below, a
    // later one returns false, so no sender is left waiting.
    queue->ended_ = true;
    waiting.swap(queue->sent_);
    queue->posted_.clear();
    queue->paint_.clear();
    queue->timers_.clear();
  }
  for (SentMessage* sent : waiting) Reply(sent, 0);
  WindowTable::Instance().RemoveThreadWindows(queue->threadId_);
}

bool ThreadQueue::Post(const MSG& msg, bool pointer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return false;
    posted_.push_back(Posted{msg, pointer});
  }
  cv_.notify_all();
  return true;
}

// Only the pointer is queued, so the message must outlive its reply. After false nobody answers
// it, and AwaitReply would block for good.
bool ThreadQueue::Deliver(SentMessage* sent) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return false;
    sent_.push_back(sent);
  }
  cv_.notify_all();
  return true;
}

void ThreadQueue::PostQuit(int exitCode) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A flag rather than a queued message; a second call before WM_QUIT is taken replaces the code.
  // No wake is needed, as the owner itself calls this.
  quit_ = true;
  quitCode_ = exitCode;
}

void ThreadQueue::Reply(SentMessage* sent, LRESULT result) {
  // Keep the sender's queue alive past the unlock: the sender may return and end at once.
  std::shared_ptr<ThreadQueue> sender = sent->sender;
  std::lock_guard<std::mutex> lock(sender->mutex_);
  // Written under the mutex AwaitReply holds while checking `done`, so the wake cannot fall
  // between its check and its wait.
  sent->result = result;
  sent->done = true;
  sender->cv_.notify_all();
}

bool ThreadQueue::RunOneSent(std::unique_lock<std::mutex>& lock) {
  if (sent_.empty()) return false;
  SentMessage* sent = sent_.front();
  // Popped before the unlock, so that a nested Receive inside the procedure cannot run it twice.
  // Callers must look at the queue afresh afterwards.
  sent_.pop_front();
  lock.unlock();
  LRESULT result = WindowTable::Instance().Call(sent->hwnd, sent->message, sent->wParam, sent->lParam);
  Reply(sent, result);
  lock.lock();
  return true;
}

void ThreadQueue::AwaitReply(SentMessage* sent) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Serving sends here prevents a deadlock: if A sends to B and B's procedure sends back to A, A
  // answers from this loop, then B can finish and answer A.
  while (!sent->done) {
    if (RunOneSent(lock)) continue;
    cv_.wait(lock);
  }
}

bool ThreadQueue::TakePosted(MSG* out, HWND filter, UINT minFilter, UINT maxFilter, bool remove, bool* pointer) {
  const WindowTable& table = WindowTable::Instance();
  // Entries of dead windows go even on a peek: with entries for a dead window, A and B and a
  // filter on B, the first is dropped, A stays and B is returned.
  for (auto it = posted_.begin(); it != posted_.end();) {
    if (it->msg.hwnd && !table.IsAlive(it->msg.hwnd)) {
      it = posted_.erase(it);  // its window is gone: lost silently, as on Windows
      continue;
    }
    if (PassesFilter(it->msg.hwnd, it->msg.message, filter, minFilter, maxFilter)) {
      *out = it->msg;
      if (pointer) *pointer = it->pointer;
      if (remove) posted_.erase(it);
      return true;
    }
    ++it;
  }
  return false;
}

bool ThreadQueue::TakePaint(MSG* out, HWND filter, UINT minFilter, UINT maxFilter) {
  const WindowTable& table = WindowTable::Instance();
  for (auto it = paint_.begin(); it != paint_.end();) {
    if (!table.IsAlive(*it)) {
      it = paint_.erase(it);
      continue;
    }
    if (PassesFilter(*it, WM_PAINT, filter, minFilter, maxFilter)) {
      // Stays until the window is validated, as the update area does.
      *out = MSG{*it, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
      return true;
    }
    ++it;
  }
  return false;
}

void ThreadQueue::AddPaint(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_ || std::find(paint_.begin(), paint_.end(), hwnd) != paint_.end()) return;
    paint_.push_back(hwnd);
  }
  cv_.notify_all();
}

void ThreadQueue::RemovePaint(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase(paint_, hwnd);
}

ThreadQueue::Timer* ThreadQueue::DueTimer(HWND filter, UINT minFilter, UINT maxFilter, ULONGLONG now, ULONGLONG* due) {
  Timer* best = nullptr;
  for (Timer& timer : timers_) {
    if (!PassesFilter(timer.hwnd, WM_TIMER, filter, minFilter, maxFilter)) continue;
    // On a tie the timer listed first wins. With now at 1000 and timers due at 1040 and 1010, the
    // result is null and *due is 1010, so Receive sleeps 10 ms; *due stays untouched when no timer
    // passes.
    if (!best || timer.due < best->due) best = &timer;
  }
  if (best && best->due > now) {
    *due = best->due;
    return nullptr;
  }
  return best;
}

int ThreadQueue::Receive(MSG* out, HWND filter, UINT minFilter, UINT maxFilter, UINT flags, bool wait, bool* pointer) {
  const bool remove = (flags & PM_REMOVE) != 0;
  if (pointer) *pointer = false;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (RunOneSent(lock)) continue;
    // Checked on every pass, since a sent message just run may have destroyed the filter window.
    if (IsWindowFilter(filter) && !WindowTable::Instance().IsAlive(filter)) return -1;
    if (TakePosted(out, filter, minFilter, maxFilter, remove, pointer)) return 1;
    // The filters do not apply to WM_QUIT, but posted messages that pass them come first.
    if (quit_) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, GetTickCount(), {0, 0}};
      if (remove) quit_ = false;
      return 1;
    }
    if (TakePaint(out, filter, minFilter, maxFilter)) return 1;
    const ULONGLONG now = GetTickCount64();
    ULONGLONG nextDue = 0;
    // The pointer into timers_ holds only while the lock is kept. A 100 ms timer due at 1000 but
    // taken at 1350 is next due at 1450.
    if (Timer* timer = DueTimer(filter, minFilter, maxFilter, now, &nextDue)) {
      *out = MSG{timer->hwnd, WM_TIMER, timer->id, 0, static_cast<DWORD>(now), {0, 0}};
      // Taking the tick restarts the period, so a busy thread never finds a backlog of ticks.
      if (remove) timer->due = now + timer->periodMs;
      return 1;
    }
    if (!wait) return 0;
    if (nextDue)
      cv_.wait_for(lock, std::chrono::milliseconds(nextDue - now));
    else
      cv_.wait(lock);
  }
}

UINT_PTR ThreadQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs) {
  periodMs = std::max(periodMs, USER_TIMER_MINIMUM);
  std::lock_guard<std::mutex> lock(mutex_);
  const ULONGLONG due = GetTickCount64() + periodMs;
  // Setting a known timer again restarts it. A null hwnd with an unknown id falls through, and
  // that id is replaced by a fresh one.
  if (hwnd || id) {
    for (Timer& timer : timers_) {
      if (timer.hwnd == hwnd && timer.id == id) {
        timer.periodMs = periodMs;
        timer.due = due;
        return id;
      }
    }
  }
  if (!hwnd) {
    // Thread timers get an id of their own that no other thread timer of this thread holds.
    do {
      id = nextThreadTimerId_++;
    } while (id == 0 ||
             std::any_of(timers_.begin(), timers_.end(), [id](const Timer& t) { return !t.hwnd && t.id == id; }));
  }
  timers_.push_back(Timer{hwnd, id, periodMs, due});
  return id;
}

UINT ThreadQueue::TimerPeriod(HWND hwnd, UINT_PTR id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Timer& timer : timers_) {
    if (timer.hwnd == hwnd && timer.id == id) return timer.periodMs;
  }
  return 0;
}

bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) != 0;
}

void ThreadQueue::KillWindowTimers(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  // DueTimer does not check that windows are alive, so a window's timers keep producing WM_TIMER
  // until they are erased here.
  std::erase_if(timers_, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}
