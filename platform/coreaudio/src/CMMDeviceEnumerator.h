// The enumerator object handed out by CreateMMDeviceEnumerator. Its registrations live in the
// process-wide CDeviceWatcher, which runs while any enumerator lives.
#pragma once

#include <atomic>

#include "coreaudio/mmdevice.h"

class CDeviceWatcher;

class CMMDeviceEnumerator final : public IMMDeviceEnumerator {
 public:
  // Takes over one count of the watcher, given back by the destructor.
  explicit CMMDeviceEnumerator(CDeviceWatcher* watcher);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) override;
  HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override;

 private:
  ~CMMDeviceEnumerator();
  CDeviceWatcher* const watcher_;
  std::atomic<ULONG> references_{1};
};
