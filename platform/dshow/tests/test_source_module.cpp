// A small source filter module for the layer's own tests: one pin "Out" offering two RGB24 sizes,
// each sample filled with the number of the sample (mod 256). Counters of its thread hooks are
// exported for the tests.
#include <atomic>
#include <cstring>
#include <new>

#include "dshow/CAutoLock.h"
#include "dshow/CMediaType.h"
#include "dshow/CSource.h"
#include "dshow/CSourceStream.h"
#include "dshow/DllEntry.h"
#include "dshow/FilterRegistry.h"

namespace {

// {5A0C1E2B-7D44-4F0E-9A61-0D3C2B1A9E77}
constexpr CLSID CLSID_TestSource = {0x5a0c1e2b, 0x7d44, 0x4f0e, {0x9a, 0x61, 0x0d, 0x3c, 0x2b, 0x1a, 0x9e, 0x77}};
// One name serves the filter object, the class factory entry and both registrations, so removal
// from the device category looks up the same instance name that registration wrote.
constexpr wchar_t kName[] = L"dshow test source";

// Atomics, because the streaming thread updates these while test code reads them through the
// exports. Each value is consistent by itself, but a set of them is not a single snapshot.
struct Stats {
  std::atomic<int> fills{0}, creates{0}, starts{0}, destroys{0}, inFill{0}, filters{0};
  std::atomic<int> fillDelayMs{0};
};
Stats g_stats;

// Rows are padded to 4 bytes, as a DIB requires: 64 pixels take (1536 + 31) / 32 * 4 = 192 bytes,
// so 64x48 gives 9216 bytes and 32x24 gives 2304. AvgTimePerFrame is in 100 ns units, so 100000 is
// 10 ms.
void FillType(CMediaType* type, int width, int height) {
  type->InitMediaType();
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 24;
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(height * ((width * 24 + 31) / 32) * 4);
  vih->AvgTimePerFrame = 100000;
  type->SetType(&MEDIATYPE_Video);
  type->SetSubtype(&MEDIASUBTYPE_RGB24);
  type->SetFormatType(&FORMAT_VideoInfo);
  type->SetSampleSize(vih->bmiHeader.biSizeImage);
}

class TestPin final : public CSourceStream {
 public:
  TestPin(HRESULT* phr, CSource* filter) : CSourceStream(L"TestPin", phr, filter, L"Out") {}

  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    // Positions 0 and 1 are the two sizes; this success code, not an error, ends the enumeration.
    if (position > 1) return VFW_S_NO_MORE_ITEMS;
    FillType(type, position == 0 ? 64 : 32, position == 0 ? 48 : 24);
    return S_OK;
  }
  HRESULT CheckMediaType(const CMediaType* type) override {
    const VIDEOINFOHEADER* vih = GetVideoInfoHeader(type);
    if (!vih || type->majortype != MEDIATYPE_Video || type->subtype != MEDIASUBTYPE_RGB24) return E_INVALIDARG;
    const LONG w = vih->bmiHeader.biWidth, h = vih->bmiHeader.biHeight;
    // Only the exact sizes offered by GetMediaType pass; a negative height (top-down rows) is
    // refused too.
    return (w == 64 && h == 48) || (w == 32 && h == 24) ? S_OK : E_INVALIDARG;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 2;
    // The size comes from the type held in m_mt, so that must be set before this runs.
    request->cbBuffer = static_cast<LONG>(GetVideoInfoHeader(&m_mt)->bmiHeader.biSizeImage);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // The allocator may grant less than requested without failing, and a smaller buffer could not
    // hold a whole frame.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // Stays raised through the delay below, so a test can tell that a fill is in progress.
    g_stats.inFill.fetch_add(1);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memset(data, m_count & 0xFF, static_cast<size_t>(sample->GetSize()));
    // Sample 3 runs from 300000 to 400000, so the stamps follow each other without gaps.
    REFERENCE_TIME start = m_count * 100000, end = start + 100000;
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    ++m_count;
    // The delay is read afresh for each sample, so a change applies without restarting the stream.
    if (int delay = g_stats.fillDelayMs.load()) Sleep(static_cast<DWORD>(delay));
    g_stats.fills.fetch_add(1);
    g_stats.inFill.fetch_sub(1);
    return S_OK;
  }
  HRESULT OnThreadCreate() override {
    g_stats.creates.fetch_add(1);
    return S_OK;
  }
  HRESULT OnThreadStartPlay() override {
    g_stats.starts.fetch_add(1);
    return S_OK;
  }
  HRESULT OnThreadDestroy() override {
    // The next run starts again with fill value 0 and time 0.
    m_count = 0;
    g_stats.destroys.fetch_add(1);
    return S_OK;
  }

 private:
  REFERENCE_TIME m_count = 0;
};

class TestSource final : public CSource {
 public:
  TestSource(LPUNKNOWN outer, HRESULT* phr) : CSource(kName, outer, CLSID_TestSource, phr) {
    m_pin = new (std::nothrow) TestPin(phr, this);
    g_stats.filters.fetch_add(1);
  }
  ~TestSource() override {
    // Stopping comes before the delete, while the pin still exists for the base class to work
    // with.
    Stop();
    delete m_pin;
    g_stats.filters.fetch_sub(1);
  }
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr) { return new (std::nothrow) TestSource(outer, phr); }

 private:
  TestPin* m_pin;
};

const AMOVIESETUP_MEDIATYPE kPinTypes = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
// The flags say: not rendered, an output, not optional (zero instances), not several instances.
const AMOVIESETUP_PIN kPin = {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes};
const AMOVIESETUP_FILTER kSetup = {&CLSID_TestSource, kName, MERIT_DO_NOT_USE, 1, &kPin};

}  // namespace

CFactoryTemplate g_Templates[] = {{kName, &CLSID_TestSource, TestSource::CreateInstance, nullptr, &kSetup}};
// Must equal the number of entries in g_Templates.
int g_cTemplates = 1;

BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) { return DllEntryPoint(module, reason, reserved); }

// Registers twice: first through the template's setup data with MERIT_DO_NOT_USE, then as a video
// input device with MERIT_NORMAL. If the second step fails, the first stays in place.
HRESULT DllRegisterServer() {
  HRESULT hr = AMovieDllRegisterServer2(TRUE);
  if (FAILED(hr)) return hr;
  IFilterMapper2* mapper = nullptr;
  hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                        reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  const REGFILTER2 record = {1, MERIT_NORMAL, 1, &kPin};
  hr = mapper->RegisterFilter(CLSID_TestSource, kName, nullptr, &CLSID_VideoInputDeviceCategory, kName, &record);
  mapper->Release();
  return hr;
}

// The device category entry is removed only after the general unregistration succeeds.
HRESULT DllUnregisterServer() {
  HRESULT hr = AMovieDllRegisterServer2(FALSE);
  if (FAILED(hr)) return hr;
  IFilterMapper2* mapper = nullptr;
  hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                        reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  hr = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, kName, CLSID_TestSource);
  mapper->Release();
  return hr;
}

// All six pointers must be valid, as each is written unconditionally.
DSHOW_MODULE_EXPORT void TestSourceStats(int* fills, int* creates, int* starts, int* destroys, int* inFill,
                                         int* filters) {
  *fills = g_stats.fills;
  *creates = g_stats.creates;
  *starts = g_stats.starts;
  *destroys = g_stats.destroys;
  *inFill = g_stats.inFill;
  *filters = g_stats.filters;
}

// Milliseconds; 0 skips the sleep.
DSHOW_MODULE_EXPORT void TestSourceSetFillDelay(int ms) { g_stats.fillDelayMs = ms; }
