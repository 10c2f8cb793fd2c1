// The audio-endpoint enumerator and its change notifications, over SDL2's audio devices: the
// interfaces keep the slot order of the Core Audio ones the engine uses. A device id is the
// device's flow ("capture/" or "render/") followed by its name as SDL reports it.
//
// Notifications come on the layer's own thread, never on a caller's: for every audio device
// event SDL reports after the enumerator was made, and for every change a test raises. A device
// SDL adds gives OnDeviceAdded then OnDeviceStateChanged (ACTIVE); an opened device SDL loses gives
// OnDeviceStateChanged (UNPLUGGED) with the id "<flow>#<SDL instance id>".
#pragma once

#include <string>
#include <vector>

#include "win32/base.h"
#include "win32/com.h"

#define COREAUDIO_API __attribute__((visibility("default")))

constexpr DWORD DEVICE_STATE_ACTIVE = 0x1;
constexpr DWORD DEVICE_STATE_DISABLED = 0x2;
constexpr DWORD DEVICE_STATE_NOTPRESENT = 0x4;
constexpr DWORD DEVICE_STATE_UNPLUGGED = 0x8;

enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2 };

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};

// {7991EEC9-7E89-4D85-8390-6C703CEC60C0}
inline constexpr IID IID_IMMNotificationClient = {
    0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
// {A95664D2-9614-4F35-A746-DE8DB63617E6}
inline constexpr IID IID_IMMDeviceEnumerator = {
    0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
// {BCDE0395-E52F-467C-8E3D-C4579291692E}
inline constexpr CLSID CLSID_MMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};

// Implemented by whoever wants the notifications. Called on the layer's thread.
struct IMMNotificationClient : IUnknown {
  virtual HRESULT OnDeviceStateChanged(const wchar_t* deviceId, DWORD newState) = 0;
  virtual HRESULT OnDeviceAdded(const wchar_t* deviceId) = 0;
  virtual HRESULT OnDeviceRemoved(const wchar_t* deviceId) = 0;
  virtual HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t* defaultDeviceId) = 0;
  virtual HRESULT OnPropertyValueChanged(const wchar_t* deviceId, const PROPERTYKEY key) = 0;

 protected:
  ~IMMNotificationClient() = default;
};

// Any thread. The enumerator holds no reference on a client: the caller keeps it alive until it is
// unregistered (or the enumerator released). When Unregister
// returns, no notification to that client is running (unless the caller is that notification
// itself) and none will follow. The last Release unregisters every client the same way.
struct IMMDeviceEnumerator : IUnknown {
  virtual HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
  virtual HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;

 protected:
  ~IMMDeviceEnumerator() = default;
};

// Stands in for CoCreateInstance of CLSID_MMDeviceEnumerator: *out = a new enumerator with one
// reference. E_POINTER for a null out, CLASS_E_NOAGGREGATION with an outer object, E_NOINTERFACE
// for another interface, E_FAIL when SDL's audio cannot start (and a test asked it to fail).
// The user-interface thread (SDL starts its subsystems there).
COREAUDIO_API HRESULT CreateMMDeviceEnumerator(IUnknown* outer, DWORD context, REFIID riid, void** out);

// The names of the audio devices SDL reports: capture (inputs) or render (outputs), in SDL's
// order. Empty when SDL's audio cannot start or reports none. The user-interface thread.
COREAUDIO_API std::vector<std::wstring> CoreAudioDeviceNames(bool capture);

// Test hooks, any thread. A state change or default-device change delivered to every registered
// client on the layer's thread, as the audio service would.
COREAUDIO_API void CoreAudioRaiseStateChange(const wchar_t* deviceId, DWORD newState);
COREAUDIO_API void CoreAudioRaiseDefaultDeviceChange(EDataFlow flow, ERole role, const wchar_t* deviceId);
// While set, CreateMMDeviceEnumerator fails with E_FAIL (the engine's "no enumerator" path).
COREAUDIO_API void CoreAudioFailCreation(bool fail);
