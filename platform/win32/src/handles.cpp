// The handle registry, CloseHandle, WaitForSingleObject and the per-thread last error.
#include <mutex>
#include <unordered_map>

#include "object.h"

namespace {

struct Entry {
  int pins = 0;         // calls using the object right now
  bool closed = false;  // CloseHandle ran; the last unpin deletes
};

struct Registry {
  std::mutex lock;
  std::unordered_map<Win32Object*, Entry> entries;
};

// Never destroyed: handles may be closed by exit-time code of any module after static destructors ran.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

bool IsPseudoValue(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

void Win32RegisterObject(Win32Object* object) {
  if (IsPseudoValue(object)) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.entries[object] = Entry{};
}

bool Win32UnregisterObject(Win32Object* object) {
  if (IsPseudoValue(object)) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.entries.find(object);
  if (it == r.entries.end() || it->second.closed) return false;
  r.entries.erase(it);
  return true;
}

bool Win32IsLiveObject(Win32Object* object) {
  if (IsPseudoValue(object)) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.entries.find(object);
  return it != r.entries.end() && !it->second.closed;
}

Win32ObjectRef::Win32ObjectRef(HANDLE handle) {
  if (!IsPseudoValue(handle)) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.entries.find(handle);
    if (it != r.entries.end() && !it->second.closed) {
      ++it->second.pins;
      object_ = handle;
    }
  }
  if (!object_) SetLastError(ERROR_INVALID_HANDLE);
}

Win32ObjectRef::~Win32ObjectRef() {
  if (!object_) return;
  Win32Object* doomed = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.entries.find(object_);
    if (it != r.entries.end() && --it->second.pins == 0 && it->second.closed) {
      doomed = object_;
      r.entries.erase(it);
    }
  }
  delete doomed;  // outside the lock: destructors may block (joins, cross-process locks)
}

BOOL CloseHandle(HANDLE h) {
  Win32Object* doomed = nullptr;
  if (!IsPseudoValue(h)) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.entries.find(h);
    if (it == r.entries.end() || it->second.closed) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (it->second.pins == 0) {
      doomed = h;
      r.entries.erase(it);
    } else {
      it->second.closed = true;  // a call still uses it; its ref deletes it
    }
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete doomed;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) {
  Win32ObjectRef ref(h);
  if (!ref) return WAIT_FAILED;
  return ref.get()->Wait(ms);
}
