/*
 * Negotiates a fixed-size RGB24 type with the client, then copies frames from a shared channel
 * into the samples. Types come from the format list until SetFormat stores one in m_mt;
 * GetMediaType then offers that one first, and CheckMediaType holds later proposals to its size.
 * DecideBufferSize sizes the buffer from m_mt, and FillBuffer takes the frame size from it on the
 * streaming thread. Accepting a type in CheckMediaType also starts the producer process when none
 * is running, from a path derived from the module's folder.
 */
#include "CLensfeedFilterPin.h"

#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

#include "CLensfeedFilter.h"
#include "LensfeedDevice.h"
#include "LensfeedFormatList.h"
#include "LensfeedModulePath.h"
#include "dshow/CAutoLock.h"
#include "dshow/FilterRegistry.h"

namespace {

// Producers this module started. Their handles are kept so that ended ones are reaped; a producer
// outlives the device, and its handle is only closed (never ended) when the module goes.
class StartedProducers {
 public:
  ~StartedProducers() {
    for (HANDLE h : m_handles) CloseHandle(h);
  }
  void Add(HANDLE started) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<HANDLE> running;
    for (HANDLE h : m_handles) {
      // A zero timeout only polls: a signalled process handle means that producer has ended, so
      // Add never waits for one to finish.
      if (WaitForSingleObject(h, 0) == WAIT_OBJECT_0)
        CloseHandle(h);
      else
        running.push_back(h);
    }
    running.push_back(started);
    m_handles.swap(running);
  }

 private:
  std::mutex m_lock;
  std::vector<HANDLE> m_handles;
};
StartedProducers g_producers;

void DebugText(const wchar_t* text) { OutputDebugStringW(text); }

// A producer's messages: log lines for the assistant's device, debugger text for the other.
void Trace(const char* function, const char* line, const std::string& argument) {
  if constexpr (LensfeedDevice::kLogs) {
    LENSFEED_LOG(LOG_TRACE, function, line, argument.c_str());
  }
}

// The property the pin answers: the pin category of the pin property set, nothing else.
HRESULT CheckPinCategory(REFGUID set, DWORD id, [[maybe_unused]] const char* function) {
  // The set is tested before the id, since an id has meaning only within its set; a foreign set
  // gives E_PROP_SET_UNSUPPORTED whatever the id.
  if (set != AMPROPSETID_Pin) {
    LENSFEED_LOG(LOG_ERROR, function, "E_PROP_SET_UNSUPPORTED");
    return E_PROP_SET_UNSUPPORTED;
  }
  if (id != AMPROPERTY_PIN_CATEGORY) {
    LENSFEED_LOG(LOG_ERROR, function, "E_PROP_ID_UNSUPPORTED");
    return E_PROP_ID_UNSUPPORTED;
  }
  return S_OK;
}

}  // namespace

CLensfeedFilterPin::CLensfeedFilterPin(HRESULT* phr, CLensfeedFilter* filter)
    : CSourceStream(L"CLensfeedFilterPin", phr, filter, L"Out") {
  // This must come before LensfeedModuleFolder below, which needs the module path. A failed lookup
  // is not fatal: the pin is still built, with an empty placeholder path.
  if constexpr (!LensfeedDevice::kLogs) {
    // The desktop application's device finds its module in the registry before building its paths.
    if (LensfeedGetModulePath().empty()) {
      std::wstring path;
      if (GetLensfeedPathByCLSID(LensfeedDevice::kClsid, &path))
        LensfeedSetModulePath(path);
      else
        DebugText(L"error GetLensfeedPathByCLSID\n");
    }
  }
  // Without a module folder there is no placeholder to name.
  const std::wstring folder = LensfeedModuleFolder(LensfeedDevice::kFoldersUp);
  if (!LensfeedGetModulePath().empty()) m_placeholder = folder + Utf8ToWide(LensfeedDevice::kPlaceholder);
  LENSFEED_LOG(LOG_TRACE, "CLensfeedFilterPin::CLensfeedFilterPin", "filter pic= %s",
               WideToUtf8(m_placeholder).c_str());
  // Only a result of 1 counts as open. Otherwise the pin still negotiates and streams, but
  // FillBuffer skips the read.
  m_channelOpen = m_channel.Open(LensfeedDevice::kChannelName, m_placeholder.c_str(), LensfeedDevice::kChannelWidth,
                                 LensfeedDevice::kChannelHeight) == 1;
}

CLensfeedFilterPin::~CLensfeedFilterPin() { m_channel.Close(); }

HRESULT CLensfeedFilterPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The cast selects the base whose method table the client will call through; with several
  // interface bases, a plain this would not say which one is meant.
  if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

// Tests run from the outside in: major type, subtype, format block, then the header's fields, so
// nothing is read from a block before its kind is known. Unlike MyCheckMediaType, success here has
// a side effect, the producer's start.
HRESULT CLensfeedFilterPin::CheckMediaType(const CMediaType* type) {
  [[maybe_unused]] static const char kFn[] = "CLensfeedFilterPin::CheckMediaType";
  if (!type) return E_POINTER;
  if (*type->Type() != MEDIATYPE_Video || !type->IsFixedSize()) {
    LENSFEED_LOG(LOG_ERROR, kFn, "(*(pMediaType->Type()) != MEDIATYPE_Video) || !(pMediaType->IsFixedSize())");
    return E_INVALIDARG;
  }
  if (*type->Subtype() == GUID_NULL) {
    LENSFEED_LOG(LOG_ERROR, kFn, "GUID* SubType == NULL");
    return E_INVALIDARG;
  }
  if (*type->Subtype() != MEDIASUBTYPE_RGB24) return E_INVALIDARG;
  // Only a block that really is a VIDEOINFOHEADER is read.
  const VIDEOINFOHEADER* vih = GetVideoInfoHeader(type);
  if (!vih) {
    LENSFEED_LOG(LOG_ERROR, kFn, "VIDEOINFO == NULL");
    return E_INVALIDARG;
  }
  // In a bitmap header a negative height means rows stored top-down; only bottom-up frames are
  // accepted.
  if (vih->bmiHeader.biHeight < 0) {
    LENSFEED_LOG(LOG_ERROR, kFn, "pvi->bmiHeader.biHeight < 0");
    return E_INVALIDARG;
  }
  if (vih->bmiHeader.biBitCount != 24) {
    LENSFEED_LOG(LOG_ERROR, kFn, "only RGB24 is supported");
    return E_INVALIDARG;
  }
  const LONG width = vih->bmiHeader.biWidth, height = vih->bmiHeader.biHeight;
  // Once SetFormat has chosen a size, no other passes. After SetFormat with 540x960, a proposal of
  // 640x480 is refused although it is in the list; before it, any listed size is accepted.
  if (m_bFormatSet.load()) {
    if (width != m_iImageWidth.load() || height != m_iImageHeight.load()) return E_INVALIDARG;
  } else if (!IsLensfeedSize(width, height)) {
    return E_INVALIDARG;
  }
  // One negotiation may get here several times; StartMainProcess returns early when it finds the
  // producer running.
  StartMainProcess();
  return S_OK;
}

// The size is always compared with the whole list, even after an earlier SetFormat, so a client
// can move from one listed size to another. A negative height fails here too, because the listed
// heights are positive.
HRESULT CLensfeedFilterPin::MyCheckMediaType(const AM_MEDIA_TYPE* type) {
  [[maybe_unused]] static const char kFn[] = "CLensfeedFilterPin::MyCheckMediaType";
  if (!type) return E_POINTER;
  if (type->majortype != MEDIATYPE_Video || !type->bFixedSizeSamples) {
    LENSFEED_LOG(LOG_ERROR, kFn, "(pmt->majortype != MEDIATYPE_Video) || !pmt->bFixedSizeSamples");
    return E_INVALIDARG;
  }
  if (type->subtype != MEDIASUBTYPE_RGB24) {
    LENSFEED_LOG(LOG_ERROR, kFn, "only MEDIASUBTYPE_RGB24 is supported");
    return E_INVALIDARG;
  }
  const VIDEOINFOHEADER* vih = GetVideoInfoHeader(type);
  if (!vih) {
    LENSFEED_LOG(LOG_ERROR, kFn, "VIDEOINFOHEADER is null");
    return E_INVALIDARG;
  }
  if (!IsLensfeedSize(vih->bmiHeader.biWidth, vih->bmiHeader.biHeight)) return E_INVALIDARG;
  if (vih->bmiHeader.biBitCount != 24) {
    LENSFEED_LOG(LOG_ERROR, kFn, "only RGB24 is supported");
    return E_INVALIDARG;
  }
  return S_OK;
}

// Positions 0 to 15 are the list entries, and position 16 ends the enumeration. After SetFormat,
// position 0 yields the stored type in place of the first list entry; the other positions stay as
// they were.
HRESULT CLensfeedFilterPin::GetMediaType(int position, CMediaType* type) {
  CAutoLock lock(m_pFilter->StateLock());
  if (!type) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > kLensfeedFormatCount - 1) return VFW_S_NO_MORE_ITEMS;
  if (position == 0 && m_bFormatSet.load()) {
    *type = m_mt;
    if (const VIDEOINFOHEADER* vih = GetVideoInfoHeader(&m_mt)) {
      // Here the pacing interval follows the chosen format. A type with no frame time, such as one
      // obtained from GetStreamCaps, leaves the previous interval in force.
      if (vih->AvgTimePerFrame != 0) m_rtFrameLength = vih->AvgTimePerFrame;
    }
    return S_OK;
  }
  const LensfeedFormat& f = LensfeedFormatList[position];
  return MakeLensfeedMediaType(f.width, f.height, f.avgTimePerFrame, type) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CLensfeedFilterPin::SetMediaType(const CMediaType* type) {
  CAutoLock lock(m_pFilter->StateLock());
  HRESULT hr = CSourceStream::SetMediaType(type);
  if (FAILED(hr)) return hr;
  if (const VIDEOINFOHEADER* vih = GetVideoInfoHeader(type)) {
    return vih->bmiHeader.biBitCount == 24 ? S_OK : E_INVALIDARG;
  }
  LENSFEED_LOG(LOG_ERROR, "CLensfeedFilterPin::SetMediaType", "E_UNEXPECTED");
  return E_UNEXPECTED;
}

// Asks for a single buffer that holds one whole frame of the connection type, then records that
// type's size for CheckMediaType and GetFormat.
HRESULT CLensfeedFilterPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  [[maybe_unused]] static const char kFn[] = "CLensfeedFilterPin::DecideBufferSize";
  CAutoLock lock(m_pFilter->StateLock());
  if (!allocator || !request) return E_POINTER;
  const VIDEOINFOHEADER* vih = GetVideoInfoHeader(&m_mt);
  if (!vih) return E_UNEXPECTED;  // no connection type yet
  request->cBuffers = 1;
  request->cbBuffer = static_cast<LONG>(vih->bmiHeader.biSizeImage);
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) {
    LENSFEED_LOG(LOG_ERROR, kFn, "SetProperties failed!!!");
    return hr;
  }
  // SetProperties may succeed and still grant less than was asked; a larger buffer is fine, a
  // smaller one could not hold a frame.
  if (actual.cbBuffer < request->cbBuffer) {
    LENSFEED_LOG(LOG_ERROR, kFn, "Actual.cbBuffer(%d) < pProperties->cbBuffer(%d)", actual.cbBuffer, request->cbBuffer);
    return E_FAIL;
  }
  m_iImageWidth = vih->bmiHeader.biWidth;
  m_iImageHeight = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
  return S_OK;
}

HRESULT CLensfeedFilterPin::FillBuffer(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // Held to the end, through the pacing sleep as well, so SetFormat may wait about a frame time
  // before it can change the type.
  CAutoLock lock(&m_cSharedState);

  // Paced before the read, not after it: the sample then carries the frame that is newest when it
  // goes out, not the one that was newest a frame time earlier. Successive reads, and so returns,
  // still lie at least one frame time apart; lost time is not made up.
  const REFERENCE_TIME interval = m_rtFrameLength.load();
  // REFERENCE_TIME counts units of 100 ns, so 10000 of them make a millisecond: 333333 gives 33 ms
  // and 666666 gives 66 ms.
  const long frameMs = static_cast<long>(interval / 10000);
  const long elapsed = ClockMs() - m_lastFillMs;
  // With a 33 ms frame and 20 ms elapsed, this sleeps 13 ms. A negative elapsed value, from a
  // clock that went backwards, skips the sleep instead of producing a long one.
  if (elapsed >= 0 && elapsed < frameMs) Sleep(static_cast<DWORD>(frameMs - elapsed));
  m_lastFillMs = ClockMs();

  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const LONG size = sample->GetSize();
  const VIDEOINFOHEADER* vih = GetVideoInfoHeader(&m_mt);
  // When a condition fails, the buffer is left untouched, but the sample still goes out with its
  // time stamps.
  if (vih && data && m_channelOpen) {
    const LONG width = vih->bmiHeader.biWidth, height = vih->bmiHeader.biHeight;
    // A frame is written only into a buffer that holds it whole, whatever biSizeImage claims.
    if (width > 0 && height > 0 && IsLensfeedSize(width, height) && size >= 0 &&
        static_cast<DWORD>(size) >= vih->bmiHeader.biSizeImage &&
        static_cast<DWORD>(size) >= LensfeedImageSize(width, height))
      m_channel.Read(data, static_cast<unsigned>(width), static_cast<unsigned>(height), 24);
  }

  // Stamps are counted, not measured: each sample starts where the last one ended. At 666666 the
  // first runs from 0 to 666666 and the second from there to 1333332.
  m_rtSampleStart = m_rtSampleEnd;
  m_rtSampleEnd = m_rtSampleStart + interval;
  REFERENCE_TIME start = m_rtSampleStart, end = m_rtSampleEnd;
  sample->SetTime(&start, &end);
  // Uncompressed frames do not depend on one another, so each can be a starting point.
  sample->SetSyncPoint(TRUE);
  return S_OK;
}

HRESULT CLensfeedFilterPin::OnThreadStartPlay() {
  // A producer that ended between negotiation and streaming gets started again here.
  if constexpr (LensfeedDevice::kStartsOnStreaming) {
    LENSFEED_LOG(LOG_TRACE, "CLensfeedFilterPin::OnThreadStartPlay", "OnThreadStartPlay->StartMainProcess");
    StartMainProcess();
  }
  return S_OK;
}

HRESULT CLensfeedFilterPin::OnThreadDestroy() {
  // The next streaming run then stamps its samples from zero again. These fields need no lock
  // because only the streaming thread uses them.
  m_rtSampleStart = 0;
  m_rtSampleEnd = 0;
  m_lastFillMs = 0;
  OutputDebugStringW(L"OnThreadDestroy OnThreadDestroy OnThreadDestroy\n");
  return S_OK;
}

// Quality messages from downstream are declined; a late renderer does not change the pacing.
HRESULT CLensfeedFilterPin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT CLensfeedFilterPin::SetFormat(AM_MEDIA_TYPE* type) {
  [[maybe_unused]] static const char kFn[] = "CLensfeedFilterPin::SetFormat";
  HRESULT hr = MyCheckMediaType(type);
  if (FAILED(hr)) {
    LENSFEED_LOG(LOG_ERROR, kFn, "CheckMediaType == false");
    return hr;
  }
  if (IsConnected()) {
    // The connected pin is asked before anything of this pin changes, so a refusal leaves the
    // current format in force. Neither lock is held during this call into the other filter.
    hr = GetConnected()->ReceiveConnection(static_cast<IPin*>(this), type);
    if (FAILED(hr)) {
      LENSFEED_LOG(LOG_ERROR, kFn, "invalid media type");
      return VFW_E_INVALIDMEDIATYPE;
    }
  }
  // Not null here: MyCheckMediaType has already refused a type without this header.
  VIDEOINFOHEADER* vih = GetVideoInfoHeader(type);
  // The caller's own block is updated, replacing whatever size it claimed. This must precede the
  // copy into m_mt, because DecideBufferSize and FillBuffer rely on biSizeImage there.
  vih->bmiHeader.biSizeImage = LensfeedImageSize(vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
  // A streaming FillBuffer reads the type under the stream lock; it never sees it half changed.
  CAutoLock state(m_pFilter->StateLock());
  // The state lock is taken first, then the stream lock; code that needs both must keep this order
  // to avoid a deadlock.
  CAutoLock stream(&m_cSharedState);
  m_iImageWidth = vih->bmiHeader.biWidth;
  m_iImageHeight = vih->bmiHeader.biHeight;
  m_mt = *type;
  // Set after the size, because CheckMediaType reads these atomics without taking a lock: once it
  // sees the flag, it cannot compare with the 640x480 defaults.
  m_bFormatSet = true;
  return S_OK;
}

// Returns a newly allocated copy, which the caller must free. Before any type is set, the copy is
// built from the recorded size, 640x480 at first, with a frame time of 0.
HRESULT CLensfeedFilterPin::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  CAutoLock lock(m_pFilter->StateLock());
  if (GetVideoInfoHeader(&m_mt)) {
    *type = CreateMediaType(&m_mt);
  } else {
    CMediaType current;
    if (!MakeLensfeedMediaType(m_iImageWidth.load(), m_iImageHeight.load(), 0, &current)) return E_OUTOFMEMORY;
    *type = CreateMediaType(&current);
  }
  return *type ? S_OK : E_OUTOFMEMORY;
}

// The client must give GetStreamCaps a buffer of the size reported here; either pointer may be
// null.
HRESULT CLensfeedFilterPin::GetNumberOfCapabilities(int* count, int* size) {
  if (count) *count = kLensfeedFormatCount;
  if (size) *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT CLensfeedFilterPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (index < 0 || index > kLensfeedFormatCount - 1) {
    LENSFEED_LOG(LOG_ERROR, "CLensfeedFilterPin::GetStreamCaps", "MediaTypeNum iIndex = %d", index);
    return E_FAIL;
  }
  if (!type || !caps) return E_POINTER;
  const LensfeedFormat& f = LensfeedFormatList[index];
  CMediaType entry;
  // The media type carries a frame time of 0; the rate is reported in the caps below. Index 3, for
  // example, gives 540x960 with both frame intervals at 333333.
  if (!MakeLensfeedMediaType(f.width, f.height, 0, &entry)) return E_OUTOFMEMORY;
  *type = CreateMediaType(&entry);
  if (!*type) return E_OUTOFMEMORY;

  VIDEO_STREAM_CONFIG_CAPS c{};
  c.guid = FORMAT_VideoInfo;
  c.VideoStandard = 0;
  // Minimum and maximum are equal, so each entry stands for exactly one size, with no cropping or
  // scaling range.
  c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize = {f.width, f.height};
  c.CropGranularityX = c.CropGranularityY = c.CropAlignX = c.CropAlignY = 4;
  c.OutputGranularityX = c.OutputGranularityY = 4;
  c.StretchTapsX = c.StretchTapsY = c.ShrinkTapsX = c.ShrinkTapsY = 0;
  c.MinFrameInterval = c.MaxFrameInterval = f.avgTimePerFrame;
  c.MinBitsPerSecond = c.MaxBitsPerSecond = 0;
  std::memcpy(caps, &c, sizeof c);
  return S_OK;
}

HRESULT CLensfeedFilterPin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) { return E_NOTIMPL; }

HRESULT CLensfeedFilterPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataBytes,
                                DWORD* returnedBytes) {
  [[maybe_unused]] static const char kFn[] = "CLensfeedFilterPin::Get";
  const HRESULT hr = CheckPinCategory(set, id, kFn);
  if (FAILED(hr)) return hr;
  if (!data && !returnedBytes) {
    LENSFEED_LOG(LOG_ERROR, kFn, "E_POINTER");
    return E_POINTER;
  }
  // Set before the data checks, so a caller may pass null data to learn the size, and one whose
  // buffer is too small learns it too.
  if (returnedBytes) *returnedBytes = sizeof(GUID);
  if (!data) return S_OK;
  if (dataBytes < sizeof(GUID)) {
    LENSFEED_LOG(LOG_ERROR, kFn, "The buffer is too small");
    return E_UNEXPECTED;
  }
  std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
  return S_OK;
}

HRESULT CLensfeedFilterPin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  const HRESULT hr = CheckPinCategory(set, id, "CLensfeedFilterPin::QuerySupported");
  if (FAILED(hr)) return hr;
  // Only reading is announced, in line with Set, which answers E_NOTIMPL.
  if (support) *support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

void CLensfeedFilterPin::StartMainProcess() {
  [[maybe_unused]] static const char kFn[] = "CLensfeedFilterPin::StartMainProcess";
  const std::string producer = LensfeedDevice::kProducer;
  if constexpr (!LensfeedDevice::kLogs) DebugText(L"StartMainProcess() starts\n");

  // The producer counts as running when a process's executable has exactly its name.
  if (HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)) {
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    bool alive = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !alive; more = Process32NextW(snapshot, &entry))
      alive = WideToUtf8(entry.szExeFile) == producer;
    CloseHandle(snapshot);
    if (alive) {
      Trace(kFn, "%s is alive", producer);
      if constexpr (!LensfeedDevice::kLogs) DebugText(L"Main process is running. StartMainProcess() ends\n");
      return;
    }
  }

  if (LensfeedGetModulePath().empty()) {
    DebugText(L"error GetModuleFileName\n");
    std::wstring path;
    if (!GetLensfeedPathByCLSID(LensfeedDevice::kClsid, &path)) {
      if constexpr (LensfeedDevice::kLogs)
        LENSFEED_LOG(LOG_ERROR, kFn, "error GetLensfeedPathByCLSID");
      else
        DebugText(L"error GetLensfeedPathByCLSID\n");
      return;
    }
    // Stored first, because LensfeedModuleFolder below derives the folder from the module path.
    LensfeedSetModulePath(path);
  }

  const std::wstring folder = LensfeedModuleFolder(LensfeedDevice::kFoldersUp);
  const std::string program = WideToUtf8(folder) + "/" + producer;
  // A cut path would name some other program.
  if (folder.empty() || folder.size() + 1 + producer.size() > MAX_PATH - 1) {
    Trace(kFn, "producer path too long or unknown: %s", program);
    return;
  }
  // Started directly, with no shell between: the path is never interpreted.
  Trace(kFn, "exec %s", "\"" + program + "\"");
  if (HANDLE started = Win32SpawnProcess(program, {program}, -1, -1)) g_producers.Add(started);
  if constexpr (!LensfeedDevice::kLogs) DebugText(L"StartMainProcess() ends\n");
}

bool CLensfeedFilterPin::GetLensfeedPathByCLSID(REFCLSID clsid, std::wstring* modulePath) {
  wchar_t text[64];
  // The text has 36 characters, so 64 are ample. The first two bytes of Data4 form a group of
  // their own: CLSID_Lensfeed becomes 89D881AF-C5CA-45D2-9020-3B326041A957, and the braces are
  // added in the key.
  std::swprintf(text, 64, L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", clsid.Data1, clsid.Data2, clsid.Data3,
                clsid.Data4[0], clsid.Data4[1], clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5],
                clsid.Data4[6], clsid.Data4[7]);
  const std::string key = std::string(kDShowClassesRoot) + "/CLSID/{" + WideToUtf8(text) + "}/InprocServer32";
  std::string value;
  if (!Win32RegGetString(key, "", &value)) return false;
  // The stored text ends at its first terminator and is cut to 259 characters.
  std::wstring path = Utf8ToWide(value);
  path.resize(std::wcslen(path.c_str()));
  if (path.size() > MAX_PATH - 1) path.resize(MAX_PATH - 1);
  if (path.empty()) return false;
  if (modulePath) *modulePath = path;
  return true;
}
