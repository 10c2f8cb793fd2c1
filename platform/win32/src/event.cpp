// Events of one process: manual or auto reset, on a condition variable.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "object.h"

namespace {

class Event : public Win32Object {
 public:
  Event(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}

  // Any thread. An auto-reset event lets one successful wait through per Set.
  DWORD Wait(DWORD ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return signalled_; };
    if (ms == INFINITE) {
      changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
      return WAIT_TIMEOUT;
    }
    if (!manualReset_) signalled_ = false;
    return WAIT_OBJECT_0;
  }

  // Any thread.
  void Set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
    }
    if (manualReset_) {
      changed_.notify_all();
    } else {
      changed_.notify_one();
    }
  }

  // Any thread.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
  }

 private:
  const bool manualReset_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
};

}  // namespace

HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, const wchar_t* name) {
  // Only events of one process are needed; a name would promise sharing we do not give.
  if (name && *name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* event = new Event(manualReset != FALSE, initialState != FALSE);
  Win32RegisterObject(event);
  SetLastError(ERROR_SUCCESS);
  return event;
}

BOOL SetEvent(HANDLE h) {
  Win32ObjectRef ref(h);
  Event* event = ref.As<Event>();
  if (!event) return FALSE;
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE h) {
  Win32ObjectRef ref(h);
  Event* event = ref.As<Event>();
  if (!event) return FALSE;
  event->Reset();
  return TRUE;
}
