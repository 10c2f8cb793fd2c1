/*
 * Implements the receiving side of a DirectShow pin connection. The peer calls ReceiveConnection,
 * settles the allocator through GetAllocator and NotifyAllocator, and pushes samples through
 * Receive, while Take waits on m_arrived for the copies. Receive copies the data before taking
 * m_lock, so the reader is held up only for the queue update. The connected pin and the allocator
 * are counted references, released by Disconnect or the destructor.
 */
#include "CSampleSinkPin.h"

#include <chrono>
#include <cstring>
#include <cwchar>
#include <new>

#include "dshow/CMemAllocator.h"

namespace {

constexpr size_t kQueueDepth = 4;
constexpr wchar_t kPinName[] = L"In";

}  // namespace

CSampleSinkPin::CSampleSinkPin() : CUnknown(L"CSampleSinkPin", nullptr) {}

CSampleSinkPin::~CSampleSinkPin() {
  if (m_connected) m_connected->Release();
  if (m_allocator) m_allocator->Release();
}

HRESULT CSampleSinkPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CSampleSinkPin::Acceptable(const AM_MEDIA_TYPE* type) {
  const VIDEOINFOHEADER* vih = GetVideoInfoHeader(type);
  // The height must be positive, which in a bitmap header means bottom-up rows; top-down images
  // with a negative height are refused.
  return vih && type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_RGB24 && type->bFixedSizeSamples &&
         vih->bmiHeader.biBitCount == 24 && vih->bmiHeader.biWidth > 0 && vih->bmiHeader.biHeight > 0;
}

// This pin does not start connections; the output pin does, and reaches it through
// ReceiveConnection.
HRESULT CSampleSinkPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT CSampleSinkPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  // Taking a new type on a live connection is how an output pin changes format (SetFormat).
  if (m_connected && m_connected != connector) return VFW_E_ALREADY_CONNECTED;
  if (!Acceptable(type)) return VFW_E_TYPE_NOT_ACCEPTED;
  // A repeated call from the same connector only replaces the type, so the pin still holds a
  // single reference on it.
  if (!m_connected) {
    m_connected = connector;
    m_connected->AddRef();
  }
  m_mt = *type;
  return S_OK;
}

HRESULT CSampleSinkPin::Disconnect() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_connected) return S_FALSE;
  m_connected->Release();
  m_connected = nullptr;
  // Dropping the allocator too lets the next connection settle on a new one.
  if (m_allocator) {
    m_allocator->Release();
    m_allocator = nullptr;
  }
  return S_OK;
}

HRESULT CSampleSinkPin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  *pin = m_connected;
  if (!m_connected) return VFW_E_NOT_CONNECTED;
  // Taken under the lock, so a concurrent Disconnect cannot release the pin before the caller has
  // its own reference.
  m_connected->AddRef();
  return S_OK;
}

HRESULT CSampleSinkPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_connected) return VFW_E_NOT_CONNECTED;
  return CopyMediaType(type, &m_mt);
}

HRESULT CSampleSinkPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  // The pin reports no owning filter, so the caller has no filter reference to release.
  info->pFilter = nullptr;
  info->dir = PINDIR_INPUT;
  std::wcsncpy(info->achName, kPinName, 127);
  info->achName[127] = L'\0';
  return S_OK;
}

HRESULT CSampleSinkPin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = PINDIR_INPUT;
  return S_OK;
}

HRESULT CSampleSinkPin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kPinName));
  if (!*id) return E_OUTOFMEMORY;
  // The array size includes the terminator, so three characters are copied for this two-letter
  // name. The caller frees the string with CoTaskMemFree.
  std::wmemcpy(*id, kPinName, sizeof kPinName / sizeof(wchar_t));
  return S_OK;
}

HRESULT CSampleSinkPin::QueryAccept(const AM_MEDIA_TYPE* type) { return Acceptable(type) ? S_OK : S_FALSE; }

HRESULT CSampleSinkPin::EnumMediaTypes(IEnumMediaTypes**) { return E_NOTIMPL; }
HRESULT CSampleSinkPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
// The stream notifications are accepted without effect. Even a flush leaves queued samples in
// place until Take or Clear removes them or newer ones push them out.
HRESULT CSampleSinkPin::EndOfStream() { return S_OK; }
HRESULT CSampleSinkPin::BeginFlush() { return S_OK; }
HRESULT CSampleSinkPin::EndFlush() { return S_OK; }
HRESULT CSampleSinkPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

HRESULT CSampleSinkPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  // Created on the first request and then kept, so later calls return the same allocator until
  // NotifyAllocator replaces it or Disconnect drops it.
  if (!m_allocator) {
    HRESULT hr = S_OK;
    auto* own = new (std::nothrow) CMemAllocator(L"Sink allocator", nullptr, &hr);
    if (!own) return E_OUTOFMEMORY;
    // The query stores the pointer in m_allocator together with the reference the pin holds.
    own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_allocator));
  }
  return GetInterface(m_allocator, reinterpret_cast<void**>(allocator));
}

HRESULT CSampleSinkPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  if (!allocator) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  // The new reference comes first because the allocator may be the one already held, which the
  // release could otherwise destroy.
  allocator->AddRef();
  if (m_allocator) m_allocator->Release();
  m_allocator = allocator;
  return S_OK;
}

HRESULT CSampleSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CSampleSinkPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  VideoCaptureSample copy;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
  LONG length = sample->GetActualDataLength();
  const LONG size = sample->GetSize();
  // An impossible length falls back to the whole buffer: 500 reported for a 400-byte buffer
  // becomes 400.
  if (length < 0 || length > size) length = size;
  // The data must be copied here, because the sender may reuse the buffer once the call returns.
  copy.data.assign(data, data + length);
  // A sample with only a start time also counts as timed, since VFW_S_NO_MORE_ITEMS is a success
  // code.
  copy.timeValid = SUCCEEDED(sample->GetTime(&copy.start, &copy.end));
  copy.syncPoint = sample->IsSyncPoint() == S_OK;
  copy.arrivalMs = ClockMs();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // With a depth of 4, a fifth unread sample pushes out the first, so the streaming thread does
    // not wait for the reader.
    if (m_queue.size() >= kQueueDepth) m_queue.pop_front();
    m_queue.push_back(std::move(copy));
  }
  m_arrived.notify_all();
  return S_OK;
}

HRESULT CSampleSinkPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  if (!samples || !processed) return E_POINTER;
  *processed = 0;
  for (LONG i = 0; i < count; ++i) {
    const HRESULT hr = Receive(samples[i]);
    // Stops at the first sample not taken, leaving processed at the number accepted before it.
    if (hr != S_OK) return hr;
    ++*processed;
  }
  return S_OK;
}

HRESULT CSampleSinkPin::ReceiveCanBlock() { return S_FALSE; }

bool CSampleSinkPin::Take(VideoCaptureSample* sample, DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(m_lock);
  // The condition is tested before waiting and after each wake-up, so a sample already queued is
  // returned at once and a timeout of 0 simply polls.
  if (!m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); }))
    return false;
  // With a null sample the oldest entry is discarded and the call still returns true.
  if (sample) *sample = std::move(m_queue.front());
  m_queue.pop_front();
  return true;
}

void CSampleSinkPin::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_queue.clear();
}
