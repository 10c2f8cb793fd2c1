// DirectShow records and interfaces as filters and clients exchange them. The records that cross a
// module border keep the documented 64-bit layouts (pinned below); interface slots keep their order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dshow/com.h"
#include "dshow/guids.h"

using REFERENCE_TIME = int64_t;  // 100-ns units

// ---- HRESULTs of the streaming interfaces ----
constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
// The cast turns a pattern with the top bit set into a negative HRESULT, which is what FAILED
// tests for. VFW_S_NO_MORE_ITEMS above has that bit clear, so SUCCEEDED accepts it and a list's
// end must be told apart by comparing with S_OK.
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
// The starting result of CBasePin's type search: it is what remains when a list yields no
// candidate that fits.
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT VFW_E_INVALID_DIRECTION = static_cast<HRESULT>(0x80040208u);
constexpr HRESULT VFW_E_NO_ALLOCATOR = static_cast<HRESULT>(0x8004020Au);
constexpr HRESULT VFW_E_NOT_COMMITTED = static_cast<HRESULT>(0x80040211u);
constexpr HRESULT VFW_E_SIZENOTSET = static_cast<HRESULT>(0x80040212u);
constexpr HRESULT VFW_E_ALREADY_COMMITTED = static_cast<HRESULT>(0x80040210u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224u);
constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = static_cast<HRESULT>(0x80040225u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);

// ---- records ----
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  // BOOL is four bytes wide here; a C++ bool would shift the fields after it.
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;  // CoTaskMemAlloc'd, cbFormat bytes
};
// Two GUIDs (32 bytes), two BOOLs and the sample size end at 44, and formattype ends at 60. Four
// bytes of padding align pUnk at 64, and four more after cbFormat put pbFormat at 80, so the
// record ends at 88.
static_assert(sizeof(AM_MEDIA_TYPE) == 88);
static_assert(offsetof(AM_MEDIA_TYPE, lSampleSize) == 40);
static_assert(offsetof(AM_MEDIA_TYPE, formattype) == 44);
static_assert(offsetof(AM_MEDIA_TYPE, pUnk) == 64);
static_assert(offsetof(AM_MEDIA_TYPE, cbFormat) == 72);
static_assert(offsetof(AM_MEDIA_TYPE, pbFormat) == 80);

// BITMAPINFOHEADER and BI_RGB are in win32/base.h.

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  // The duration of one frame, not a rate: 30 frames per second is 10,000,000 / 30 = 333,333
  // units.
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

// The format block of `type` as a VIDEOINFOHEADER, or null unless the type says FORMAT_VideoInfo and
// the block really holds one: the only safe way to read a block that came from another module.
DSHOW_API const VIDEOINFOHEADER* GetVideoInfoHeader(const AM_MEDIA_TYPE* type);
// The same check for callers that edit the block in place. The result points into the type's own
// block and must not be used once that block is freed or replaced.
DSHOW_API VIDEOINFOHEADER* GetVideoInfoHeader(AM_MEDIA_TYPE* type);

// GetStreamCaps fills this record through a plain BYTE pointer, so the compiler cannot check the
// buffer; both modules must agree on the size and offsets pinned below.
struct VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int CropGranularityX;
  int CropGranularityY;
  int CropAlignX;
  int CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  // Intervals run opposite to rates: the smallest interval is the highest frame rate.
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
};
// The GUID and VideoStandard end at 20, three SIZEs at 44, four ints at 60, two SIZEs at 76 and
// six ints at 100. Four bytes of padding align the 64-bit intervals at 104; the two LONGs then
// fill 120 to 128.
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, InputSize) == 20);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinOutputSize) == 60);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval) == 104);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinBitsPerSecond) == 120);

// Serves as both request and answer. CBaseOutputPin::DecideAllocator starts from zeros, lets the
// input pin state its needs, raises a zero cbAlign to 1 and passes the result to DecideBufferSize.
struct ALLOCATOR_PROPERTIES {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
};
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16);

// A connection needs one pin of each kind; CBasePin::CheckConnect refuses a peer with its own
// direction.
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

struct IBaseFilter;
struct IReferenceClock;  // never dereferenced: sources here run without a reference clock
struct IFilterGraph;     // never dereferenced: the client is the graph
struct IMoniker;

struct PIN_INFO {
  IBaseFilter* pFilter;  // with a reference the caller releases
  PIN_DIRECTION dir;
  // The terminator is included, so a longer pin name arrives cut to 127 characters.
  WCHAR achName[128];
};

struct FILTER_INFO {
  WCHAR achName[128];
  // CBaseFilter hands this out without adding a reference, unlike PIN_INFO::pFilter, so there is
  // none for the caller to release.
  IFilterGraph* pGraph;
};

enum QualityMessageType { Famine = 0, Flood = 1 };
struct Quality {
  QualityMessageType Type;
  LONG Proportion;
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
};

// ---- interfaces ----
struct IMediaSample : IUnknown {
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual LONG GetSize() = 0;
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  // The yes/no queries of this interface answer S_OK or S_FALSE. Both are success codes, so
  // compare with S_OK instead of using SUCCEEDED.
  virtual HRESULT IsSyncPoint() = 0;
  virtual HRESULT SetSyncPoint(BOOL sync) = 0;
  virtual HRESULT IsPreroll() = 0;
  virtual HRESULT SetPreroll(BOOL preroll) = 0;
  // The count of valid bytes, whereas GetSize is the buffer's capacity; a consumer reads only this
  // many.
  virtual LONG GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(LONG length) = 0;
  virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
  virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT IsDiscontinuity() = 0;
  virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
  virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
  virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;

 protected:
  // Protected, so that holders must use Release and cannot delete through the interface. Not
  // virtual, because a virtual destructor would take up vtable slots and shift those of derived
  // classes. The same holds for the interfaces below.
  ~IMediaSample() = default;
};

// The order of use is SetProperties, Commit, GetBuffer, then Decommit. An output pin commits in
// Active and decommits in Inactive, so buffers can be had only while the filter is paused or
// running.
struct IMemAllocator : IUnknown {
  virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Decommit() = 0;
  virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) = 0;
  virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;

 protected:
  ~IMemAllocator() = default;
};

struct IEnumMediaTypes;

struct IPin : IUnknown {
  virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
  // The second half of Connect: the connecting pin calls it on its peer with the chosen type, and
  // a failure makes the connecting pin undo its own side.
  virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
  // Ends only this pin's side in CBasePin; the peer keeps its reference until Disconnect is called
  // on it too.
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
  // The string is allocated with CoTaskMemAlloc, and the caller frees it with CoTaskMemFree.
  virtual HRESULT QueryId(LPWSTR* id) = 0;
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
  virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

 protected:
  ~IPin() = default;
};

struct IEnumPins : IUnknown {
  virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumPins** copy) = 0;

 protected:
  ~IEnumPins() = default;
};

// Each AM_MEDIA_TYPE handed out is the caller's: free it with DeleteMediaType.
struct IEnumMediaTypes : IUnknown {
  // CBasePin::TryMediaTypes asks for one type at a time and takes anything but S_OK with one item
  // fetched as the end of the list.
  virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;

 protected:
  ~IEnumMediaTypes() = default;
};

// While connecting, the output pin calls GetAllocatorRequirements, GetAllocator and then
// NotifyAllocator with the allocator it settled on; Receive follows once streaming starts.
struct IMemInputPin : IUnknown {
  virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
  virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
  virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  virtual HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) = 0;
  virtual HRESULT ReceiveCanBlock() = 0;

 protected:
  ~IMemInputPin() = default;
};

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;

 protected:
  ~IPersist() = default;
};

struct IMediaFilter : IPersist {
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  // CBaseFilter ignores the wait, as its state changes are complete when Stop, Pause or Run
  // returns.
  virtual HRESULT GetState(DWORD waitMs, FILTER_STATE* state) = 0;
  virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
  virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;

 protected:
  ~IMediaFilter() = default;
};

// Single inheritance puts the slots of IPersist and IMediaFilter first, so one IBaseFilter pointer
// can answer queries for all three interfaces.
struct IBaseFilter : IMediaFilter {
  virtual HRESULT EnumPins(IEnumPins** pins) = 0;
  // CBaseFilter matches the id against the pin's name, the same string that CBasePin::QueryId
  // returns.
  virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
  virtual HRESULT QueryVendorInfo(LPWSTR* info) = 0;

 protected:
  ~IBaseFilter() = default;
};

struct IQualityControl : IUnknown {
  virtual HRESULT Notify(IBaseFilter* self, Quality q) = 0;
  virtual HRESULT SetSink(IQualityControl* sink) = 0;

 protected:
  ~IQualityControl() = default;
};

struct IAMStreamConfig : IUnknown {
  virtual HRESULT SetFormat(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetFormat(AM_MEDIA_TYPE** type) = 0;
  // Call this before GetStreamCaps: size tells how large the caps buffer must be, and index runs
  // from 0 to count - 1.
  virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
  virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) = 0;

 protected:
  ~IAMStreamConfig() = default;
};

constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
// These are bits, so a property that can be both read and written reports 1 | 2 = 3.
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
constexpr DWORD KSPROPERTY_SUPPORT_SET = 2;

struct IKsPropertySet : IUnknown {
  virtual HRESULT Set(REFGUID set, DWORD id, LPVOID instanceData, DWORD instanceBytes, LPVOID data,
                      DWORD dataBytes) = 0;
  virtual HRESULT Get(REFGUID set, DWORD id, LPVOID instanceData, DWORD instanceBytes, LPVOID data, DWORD dataBytes,
                      DWORD* returnedBytes) = 0;
  virtual HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) = 0;

 protected:
  ~IKsPropertySet() = default;
};

// ---- registration records ----
constexpr DWORD MERIT_NORMAL = 0x600000;
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

// Holds pointers, not values: the GUIDs must stay alive at least until the RegisterFilter call
// that uses them returns.
struct REGPINTYPES {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};

struct REGFILTERPINS {
  LPCWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  LPCWSTR strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
};

// Version 1 only: pins as REGFILTERPINS.
struct REGFILTER2 {
  DWORD dwVersion;
  DWORD dwMerit;
  ULONG cPins;
  const REGFILTERPINS* rgPins;
};

using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;
// AMovieDllRegisterServer2 copies the merit and pins into a version 1 REGFILTER2 and passes clsID
// and strName as separate arguments. A template without this record gets only its COM server
// entry.
struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  LPCWSTR strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

struct IFilterMapper2 : IUnknown {
  virtual HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) = 0;
  // The category comes first and the filter last, the reverse of RegisterFilter. Both calls must
  // name the instance alike, or the removal misses the record; AMovieDllRegisterServer2 passes
  // null in both.
  virtual HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) = 0;
  virtual HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                 LPCOLESTR instance, const REGFILTER2* record) = 0;

 protected:
  ~IFilterMapper2() = default;
};
