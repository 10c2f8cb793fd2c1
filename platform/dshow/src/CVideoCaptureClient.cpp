/*
 * Opens a capture device by its friendly name and pulls samples from it, loading the filter's
 * module directly instead of going through a system service. Open finds the class id in the device
 * category, gets the filter from the module's class factory, and keeps its first output pin, its
 * optional stream configuration and a sink pin of its own. After that the order is SetFormat if
 * wanted, Connect, Run and TakeSample. Close undoes all of it and also serves as the clean-up for
 * a failed Open.
 */
#include "dshow/CVideoCaptureClient.h"

#include <dlfcn.h>

#include <new>

#include "CSampleSinkPin.h"
#include "dshow/CMediaType.h"
#include "dshow/FilterRegistry.h"

std::vector<VideoInputDevice> ListVideoInputDevices() {
  std::vector<VideoInputDevice> devices;
  for (const DShowCategoryEntry& entry : DShowListCategory(CLSID_VideoInputDeviceCategory))
    devices.push_back({entry.friendlyName, entry.clsid});
  return devices;
}

CVideoCaptureClient::CVideoCaptureClient() = default;

CVideoCaptureClient::~CVideoCaptureClient() { Close(); }

HRESULT CVideoCaptureClient::Open(const std::wstring& deviceName) {
  // A client holds one device at a time, so opening again drops the previous one, even if the new
  // name is then not found.
  Close();
  const VideoInputDevice* found = nullptr;
  const std::vector<VideoInputDevice> devices = ListVideoInputDevices();
  for (const VideoInputDevice& device : devices) {
    if (device.name == deviceName) {
      // The pointer refers into the local vector, which therefore has to outlive the use of
      // found->clsid below.
      found = &device;
      break;
    }
  }
  if (!found) return VFW_E_NOT_FOUND;
  std::wstring path;
  if (!DShowGetInprocServer(found->clsid, &path)) return REGDB_E_CLASSNOTREG;

  // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of streaming, and
  // RTLD_LOCAL keeps the module's exports out of the lookup of other libraries.
  m_module = dlopen(WideToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_module) return E_FAIL;
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
  auto getClassObject = reinterpret_cast<GetClassObject>(dlsym(m_module, "DllGetClassObject"));
  m_canUnloadNow = reinterpret_cast<HRESULT (*)()>(dlsym(m_module, "DllCanUnloadNow"));
  if (!getClassObject) {
    Close();
    return E_FAIL;
  }

  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(found->clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(hr)) {
    hr = factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_filter));
    factory->Release();
  }
  if (SUCCEEDED(hr)) {
    IEnumPins* pins = nullptr;
    hr = m_filter->EnumPins(&pins);
    if (SUCCEEDED(hr)) {
      IPin* pin = nullptr;
      // The first output pin ends the loop and its reference passes to m_output; pins that don't
      // match are released at once.
      while (!m_output && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT)
          m_output = pin;
        else
          pin->Release();
      }
      pins->Release();
    }
    if (!m_output) hr = VFW_E_NOT_FOUND;
  }
  if (SUCCEEDED(hr) && FAILED(m_output->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&m_config))))
    m_config = nullptr;  // a device without it still streams its first type
  if (SUCCEEDED(hr)) {
    m_sink = new (std::nothrow) CSampleSinkPin();
    if (m_sink)
      m_sink->NonDelegatingAddRef();
    else
      hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  return S_OK;
}

HRESULT CVideoCaptureClient::GetFormats(std::vector<VideoCaptureFormat>* formats) {
  if (!formats) return E_POINTER;
  formats->clear();
  if (!m_config) return E_NOINTERFACE;
  int count = 0, size = 0;
  HRESULT hr = m_config->GetNumberOfCapabilities(&count, &size);
  if (FAILED(hr)) return hr;
  // GetStreamCaps writes its capabilities into a caller's buffer of this size, so a device with
  // another structure size is refused before it can write into caps.
  if (size != static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) return E_FAIL;
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    hr = m_config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps));
    if (FAILED(hr)) return hr;
    const VIDEOINFOHEADER* vih = GetVideoInfoHeader(type);
    if (vih) {
      // The device's own index is stored because types without a video header are skipped. If type
      // 1 of three is skipped, the entries carry 0 and 2, and SetFormat still selects the right
      // one.
      formats->push_back({i, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, vih->bmiHeader.biBitCount,
                          caps.MinFrameInterval, caps.MaxFrameInterval});
    }
    DeleteMediaType(type);
  }
  return S_OK;
}

HRESULT CVideoCaptureClient::SetFormat(int index) {
  if (!m_config) return E_NOINTERFACE;
  AM_MEDIA_TYPE* type = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps{};
  HRESULT hr = m_config->GetStreamCaps(index, &type, reinterpret_cast<BYTE*>(&caps));
  if (FAILED(hr)) return hr;
  // The shortest interval means the highest frame rate. Intervals count 100 ns units, so 333333 is
  // about 30 frames per second.
  if (VIDEOINFOHEADER* vih = GetVideoInfoHeader(type)) vih->AvgTimePerFrame = caps.MinFrameInterval;
  hr = m_config->SetFormat(type);
  // GetStreamCaps hands over a type that the caller must free, whether or not SetFormat accepted
  // it.
  DeleteMediaType(type);
  return hr;
}

HRESULT CVideoCaptureClient::Connect(const AM_MEDIA_TYPE* type) {
  if (!m_output || !m_sink) return E_UNEXPECTED;
  return m_output->Connect(static_cast<IPin*>(m_sink), type);
}

HRESULT CVideoCaptureClient::Run() { return m_filter ? m_filter->Run(0) : E_UNEXPECTED; }

HRESULT CVideoCaptureClient::Stop() { return m_filter ? m_filter->Stop() : E_UNEXPECTED; }

bool CVideoCaptureClient::TakeSample(VideoCaptureSample* sample, DWORD timeoutMs) {
  return m_sink && m_sink->Take(sample, timeoutMs);
}

void CVideoCaptureClient::ClearSamples() {
  if (m_sink) m_sink->Clear();
}

HRESULT CVideoCaptureClient::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  return m_output ? m_output->ConnectionMediaType(type) : E_UNEXPECTED;
}

// Each pointer is tested and then cleared, so Close works on a half-opened client and can be
// called repeatedly. The filter stops first so that it no longer streams while the pins are taken
// apart.
void CVideoCaptureClient::Close() {
  if (m_filter) m_filter->Stop();
  if (m_output) m_output->Disconnect();
  if (m_sink) {
    // Disconnect affects only the pin it is called on, so both ends of the connection need their
    // own call.
    m_sink->Disconnect();
    m_sink->NonDelegatingRelease();
    m_sink = nullptr;
  }
  if (m_config) m_config->Release();
  m_config = nullptr;
  if (m_output) m_output->Release();
  m_output = nullptr;
  if (m_filter) m_filter->Release();
  m_filter = nullptr;
  // The module comes last because the code of the filter, its pins and their Release methods lives
  // in it; its answer to DllCanUnloadNow also makes sense only after those releases.
  if (m_module) {
    // A module that still has live objects stays loaded: unloading it would pull code from under them.
    if (!m_canUnloadNow || m_canUnloadNow() == S_OK) dlclose(m_module);
    m_module = nullptr;
  }
  m_canUnloadNow = nullptr;
}
