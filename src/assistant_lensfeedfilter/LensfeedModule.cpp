// The module's entry points: load, self-registration as a video capture device, and the class
// factory table.
#include "CLensfeedFilter.h"
#include "LensfeedDevice.h"
#include "LensfeedModulePath.h"
#include "dshow/DllEntry.h"
#include "log.h"

#ifndef LENSPIPE_LOG_TAG
#define LENSPIPE_LOG_TAG ""
#endif

namespace {

const AMOVIESETUP_MEDIATYPE kPinTypes = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
// The flags say, in order: not rendered, an output, never zero instances, not many. So the filter
// has exactly one output pin.
const AMOVIESETUP_PIN kPin = {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes};
// MERIT_DO_NOT_USE keeps automatic graph building from picking the camera. The record for the
// capture category below carries MERIT_NORMAL instead.
const AMOVIESETUP_FILTER kSetup = {&LensfeedDevice::kClsid, LensfeedDevice::kDeviceName, MERIT_DO_NOT_USE, 1, &kPin};
const REGFILTER2 kVideoInputRecord = {1, MERIT_NORMAL, 1, &kPin};

// On success the caller owns the returned reference and must Release it. On failure it gets null,
// with the reason in *hr.
IFilterMapper2* CreateMapper(HRESULT* hr) {
  IFilterMapper2* mapper = nullptr;
  *hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                         reinterpret_cast<void**>(&mapper));
  return SUCCEEDED(*hr) ? mapper : nullptr;
}

}  // namespace

// The DirectShow base classes find this table and its count by these exact names, for the class
// factory and for AMovieDllRegisterServer2.
CFactoryTemplate g_Templates[] = {
    {LensfeedDevice::kDeviceName, &LensfeedDevice::kClsid, CLensfeedFilter::CreateInstance, nullptr, &kSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t path[MAX_PATH] = {};
    // A result of 0 means the lookup failed, and then no path is recorded.
    if (GetModuleFileNameW(module, path, MAX_PATH) > 0) LensfeedSetModulePath(path);
  }
  if constexpr (LensfeedDevice::kLogs) LogSetTag(LENSPIPE_LOG_TAG);
  return DllEntryPoint(module, reason, reserved);
}

HRESULT DllRegisterServer() {
  HRESULT hr = AMovieDllRegisterServer2(TRUE);
  if (FAILED(hr)) return hr;
  IFilterMapper2* mapper = CreateMapper(&hr);
  if (!mapper) return hr;
  // Adds the device to the video capture category, using its name as the instance name.
  // DllUnregisterServer must pass the same category, name and CLSID to find the entry again.
  hr = mapper->RegisterFilter(LensfeedDevice::kClsid, LensfeedDevice::kDeviceName, nullptr,
                              &CLSID_VideoInputDeviceCategory, LensfeedDevice::kDeviceName, &kVideoInputRecord);
  mapper->Release();
  return hr;
}

HRESULT DllUnregisterServer() {
  HRESULT hr = AMovieDllRegisterServer2(FALSE);
  if (FAILED(hr)) return hr;
  IFilterMapper2* mapper = CreateMapper(&hr);
  if (!mapper) return hr;
  hr = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, LensfeedDevice::kDeviceName, LensfeedDevice::kClsid);
  mapper->Release();
  return hr;
}
