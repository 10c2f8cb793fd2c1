// Thread handles: a std::thread behind a waitable HANDLE, joined exactly once.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "object.h"
#include "thread_queue.h"
#include "win32/messages.h"

namespace {

// Shared by the handle and the running thread, so either may go first.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;
  DWORD threadId = 0;
  bool finished = false;  // the procedure returned and the thread's queue is gone
  DWORD exitCode = STILL_ACTIVE;
};

// Threads whose handle was closed while they ran; joined once they have finished.
struct Orphans {
  std::mutex mutex;
  std::vector<std::pair<std::shared_ptr<ThreadState>, std::thread>> threads;
};

Orphans& OrphanList() {
  // Never destroyed: a thread still running at process exit must not meet a destroyed std::thread.
  static Orphans* orphans = new Orphans;
  return *orphans;
}

bool Finished(ThreadState& state) {
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.finished;
}

void ReapOrphans() {
  std::vector<std::thread> done;
  {
    Orphans& orphans = OrphanList();
    std::lock_guard<std::mutex> lock(orphans.mutex);
    auto& list = orphans.threads;
    for (auto it = list.begin(); it != list.end();) {
      if (Finished(*it->first)) {
        done.push_back(std::move(it->second));
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (std::thread& thread : done) thread.join();
}

// Joins, at process exit, the orphans that have finished by then.
struct ExitReaper {
  ~ExitReaper() { ReapOrphans(); }
} exitReaper;

class Win32Thread final : public Win32Object {
 public:
  Win32Thread(std::shared_ptr<ThreadState> state, std::thread thread)
      : state_(std::move(state)), thread_(std::move(thread)) {}

  // The handle's last close: joins a finished thread; a running one goes to the orphans.
  ~Win32Thread() override {
    if (Finished(*state_)) {
      Join();
    } else {
      Orphans& orphans = OrphanList();
      std::lock_guard<std::mutex> lock(orphans.mutex);
      orphans.threads.emplace_back(state_, std::move(thread_));
    }
    ReapOrphans();
  }

  DWORD Wait(DWORD ms) override {
    {
      std::unique_lock<std::mutex> lock(state_->mutex);
      auto ended = [this] { return state_->finished; };
      if (ms == INFINITE)
        state_->cv.wait(lock, ended);
      else if (!state_->cv.wait_for(lock, std::chrono::milliseconds(ms), ended))
        return WAIT_TIMEOUT;
    }
    Join();
    return WAIT_OBJECT_0;
  }

  DWORD ExitCode() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->exitCode;
  }

 private:
  void Join() {
    std::lock_guard<std::mutex> lock(joinMutex_);
    if (thread_.joinable()) thread_.join();
  }

  std::shared_ptr<ThreadState> state_;
  std::mutex joinMutex_;
  std::thread thread_;
};

void ThreadMain(std::shared_ptr<ThreadState> state, LPTHREAD_START_ROUTINE proc, void* arg) {
  Win32EnsureThreadQueue();
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->threadId = GetCurrentThreadId();
    state->started = true;
  }
  state->cv.notify_all();
  const DWORD code = proc(arg);
  // Gone before the handle is signalled, so a post after a finished wait fails at once.
  ThreadQueue::EndCurrent();
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->exitCode = code;
    state->finished = true;
  }
  state->cv.notify_all();
}

}  // namespace

HANDLE Win32CreateThread(LPTHREAD_START_ROUTINE proc, void* arg, DWORD* threadId) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ReapOrphans();
  auto state = std::make_shared<ThreadState>();
  std::thread thread;
  try {
    thread = std::thread(ThreadMain, state, proc, arg);
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD id = 0;
  {
    // The queue exists once the thread reports its id, so posts made after we return are kept.
    std::unique_lock<std::mutex> lock(state->mutex);
    state->cv.wait(lock, [&] { return state->started; });
    id = state->threadId;
  }
  auto* handle = new Win32Thread(state, std::move(thread));
  Win32RegisterObject(handle);
  if (threadId) *threadId = id;
  return handle;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* code) {
  Win32ObjectRef ref(thread);
  auto* object = ref ? ref.As<Win32Thread>() : nullptr;
  if (!object) return FALSE;
  if (!code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *code = object->ExitCode();
  return TRUE;
}
