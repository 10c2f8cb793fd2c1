/*
 * Implements the enumerator as a thin reference-counted object over the shared watcher, with its
 * factory, the device name list and the test hooks. Creation takes one count of the watcher, and
 * registrations are stored there under the enumerator's own address. The last Release destroys the
 * object, which drops those registrations and then gives the count back.
 */
#include "CMMDeviceEnumerator.h"

#include <SDL2/SDL.h>

#include <new>

#include "CDeviceWatcher.h"

namespace {
std::atomic<bool> g_failCreation{false};
}

CMMDeviceEnumerator::CMMDeviceEnumerator(CDeviceWatcher* watcher) : watcher_(watcher) {}

CMMDeviceEnumerator::~CMMDeviceEnumerator() {
  // Must come first, since giving back the count may delete the watcher.
  watcher_->Remove(this, nullptr);
  CDeviceWatcher::Release();
}

HRESULT CMMDeviceEnumerator::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMMDeviceEnumerator) {
    *out = static_cast<IMMDeviceEnumerator*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG CMMDeviceEnumerator::AddRef() { return ++references_; }

ULONG CMMDeviceEnumerator::Release() {
  // Kept in a local because the object may be gone by the return.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT CMMDeviceEnumerator::RegisterEndpointNotificationCallback(IMMNotificationClient* client) {
  if (!client) return E_POINTER;
  watcher_->Add(this, client);
  return S_OK;
}

HRESULT CMMDeviceEnumerator::UnregisterEndpointNotificationCallback(IMMNotificationClient* client) {
  if (!client) return E_POINTER;
  // Succeeds even if the client was not registered through this enumerator.
  watcher_->Remove(this, client);
  return S_OK;
}

HRESULT CreateMMDeviceEnumerator(IUnknown* outer, DWORD context, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // One bit shared with CLSCTX_ALL is enough. Arguments are all checked before SDL is started.
  if (!(context & CLSCTX_ALL)) return REGDB_E_CLASSNOTREG;
  if (riid != IID_IUnknown && riid != IID_IMMDeviceEnumerator) return E_NOINTERFACE;
  if (g_failCreation.load()) return E_FAIL;
  // The enumerator keeps the watcher (and SDL's audio) running for its whole life.
  CDeviceWatcher* watcher = CDeviceWatcher::Acquire();
  if (!watcher) return E_FAIL;
  auto* enumerator = new (std::nothrow) CMMDeviceEnumerator(watcher);
  if (!enumerator) {
    // No destructor will run to give the count back, so it is done here.
    CDeviceWatcher::Release();
    return E_OUTOFMEMORY;
  }
  *out = static_cast<IMMDeviceEnumerator*>(enumerator);
  return S_OK;
}

std::vector<std::wstring> CoreAudioDeviceNames(bool capture) {
  std::vector<std::wstring> names;
  FreeSdlThreadStateAtExit();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
  const int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
  for (int i = 0; i < count; ++i) {
    // Nameless devices are skipped, so a position in the result can differ from SDL's index: if
    // device 1 of 3 has no name, device 2 lands at position 1.
    if (const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0)) names.push_back(Utf8ToWide(name));
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

void CoreAudioRaiseStateChange(const wchar_t* deviceId, DWORD newState) {
  // A std::wstring cannot be built from a null pointer, so null is passed on as an empty id.
  CDeviceWatcher::RaiseStateChange(deviceId ? deviceId : L"", newState);
}

void CoreAudioRaiseDefaultDeviceChange(EDataFlow flow, ERole role, const wchar_t* deviceId) {
  CDeviceWatcher::RaiseDefaultChange(flow, role, deviceId ? deviceId : L"");
}

void CoreAudioFailCreation(bool fail) { g_failCreation.store(fail); }
