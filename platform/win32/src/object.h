// Internal: the base of every object behind a HANDLE.
#pragma once

#include "win32/base.h"

struct Win32Object {
  virtual ~Win32Object() = default;
  // Wait semantics of the object kind; the default is "not waitable".
  virtual DWORD Wait(DWORD ms) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
};

// Every HANDLE handed out is registered, so CloseHandle and waits can refuse stale or foreign values.
void Win32RegisterObject(Win32Object* object);
// Removes the object from the registry; false when it was not a live handle.
bool Win32UnregisterObject(Win32Object* object);
bool Win32IsLiveObject(Win32Object* object);
