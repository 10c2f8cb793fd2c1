// Turns audio-endpoint state changes into one window message to the application's main window.
// Lives inside the engine object: its COM identity counts nothing and Release never deletes it.
//
// Threads: SetTarget on the user-interface thread (once, at start-up); the notifications arrive on
// the audio layer's thread and only read the target and post.
#pragma once

#include <atomic>

#include "coreaudio/mmdevice.h"
#include "win32/base.h"

class CMMNotificationClient final : public IMMNotificationClient {
 public:
  CMMNotificationClient() = default;
  ~CMMNotificationClient() = default;
  CMMNotificationClient(const CMMNotificationClient&) = delete;
  CMMNotificationClient& operator=(const CMMNotificationClient&) = delete;

  void SetTarget(HWND window, UINT message);

  // IUnknown and IMMNotificationClient: the object itself after AddRef; else null, E_NOINTERFACE.
  HRESULT QueryInterface(REFIID riid, void** out) override;
  // Both return 0 and change nothing.
  ULONG AddRef() override;
  ULONG Release() override;
  // Posts (target window, target message, 2, 0) for any device and state; S_OK.
  HRESULT OnDeviceStateChanged(const wchar_t* deviceId, DWORD newState) override;
  // The rest do nothing; S_OK.
  HRESULT OnDeviceAdded(const wchar_t* deviceId) override;
  HRESULT OnDeviceRemoved(const wchar_t* deviceId) override;
  HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t* defaultDeviceId) override;
  HRESULT OnPropertyValueChanged(const wchar_t* deviceId, const PROPERTYKEY key) override;

 private:
  // Read on the audio layer's thread while the user-interface thread may set them.
  std::atomic<HWND> m_targetWindow{nullptr};
  std::atomic<UINT> m_targetMessage{0};
};
