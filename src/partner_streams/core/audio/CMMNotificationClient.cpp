#include "core/audio/CMMNotificationClient.h"

#include "win32/messages.h"

namespace {
// What the application's handler reads as "the state of an endpoint changed".
constexpr WPARAM kStateChanged = 2;
}  // namespace

void CMMNotificationClient::SetTarget(HWND window, UINT message) {
  m_targetMessage.store(message);
  m_targetWindow.store(window);
}

HRESULT CMMNotificationClient::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMMNotificationClient) {
    *out = static_cast<IMMNotificationClient*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG CMMNotificationClient::AddRef() { return 0; }

ULONG CMMNotificationClient::Release() { return 0; }

HRESULT CMMNotificationClient::OnDeviceStateChanged(const wchar_t*, DWORD) {
  // Before SetTarget there is no window and the post goes nowhere. (A null window would post to
  // the audio layer's own thread queue, which nobody reads, so it is not made at all.)
  const HWND window = m_targetWindow.load();
  if (window) PostMessageW(window, m_targetMessage.load(), kStateChanged, 0);
  return S_OK;
}

HRESULT CMMNotificationClient::OnDeviceAdded(const wchar_t*) { return S_OK; }

HRESULT CMMNotificationClient::OnDeviceRemoved(const wchar_t*) { return S_OK; }

HRESULT CMMNotificationClient::OnDefaultDeviceChanged(EDataFlow, ERole, const wchar_t*) { return S_OK; }

HRESULT CMMNotificationClient::OnPropertyValueChanged(const wchar_t*, const PROPERTYKEY) { return S_OK; }
