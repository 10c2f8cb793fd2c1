// Internal: the base of every object behind a HANDLE.
#pragma once

#include "win32/base.h"

struct Win32Object {
  virtual ~Win32Object() = default;
  // Wait semantics of the object kind; the default is "not waitable". Called with the object
  // pinned (see Win32ObjectRef), so a CloseHandle on another thread cannot destroy it meanwhile.
  virtual DWORD Wait(DWORD ms) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
};

// Every HANDLE handed out is registered, so CloseHandle and waits can refuse stale or foreign values.
// Registering hands the object to the registry: CloseHandle deletes it once no call is using it.
// Any thread.
void Win32RegisterObject(Win32Object* object);
// Removes the object from the registry without destroying it (the caller takes it back, for
// example on a failed creation); false when it was not a live handle. Only for objects no other
// call can be using.
bool Win32UnregisterObject(Win32Object* object);
bool Win32IsLiveObject(Win32Object* object);

// Pins a live handle's object for the length of a call: while a Win32ObjectRef holds it, CloseHandle
// only marks it closed and the last ref deletes it. Empty (and ERROR_INVALID_HANDLE set) when the
// handle is null, INVALID_HANDLE_VALUE, closed or unknown. Any thread; one ref is used by one thread.
class Win32ObjectRef {
 public:
  explicit Win32ObjectRef(HANDLE handle);
  ~Win32ObjectRef();
  Win32ObjectRef(const Win32ObjectRef&) = delete;
  Win32ObjectRef& operator=(const Win32ObjectRef&) = delete;

  explicit operator bool() const { return object_ != nullptr; }
  Win32Object* get() const { return object_; }
  // The object as kind T, or null (and ERROR_INVALID_HANDLE set) when it is another kind.
  template <class T>
  T* As() const {
    T* typed = dynamic_cast<T*>(object_);
    if (!typed) SetLastError(ERROR_INVALID_HANDLE);
    return typed;
  }

 private:
  Win32Object* object_ = nullptr;
};
