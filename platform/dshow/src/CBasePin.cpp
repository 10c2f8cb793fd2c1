/*
 * Negotiates, holds and ends the connection between two pins. Connect goes through AgreeMediaType,
 * and TryMediaTypes unless the type is complete, to AttemptConnection, which checks the peer and
 * type, records them, calls the peer's ReceiveConnection and finishes with CompleteConnect.
 * m_Connected is a counted reference whose presence marks the pin as connected; m_mt counts only
 * while it is set. Connecting and disconnecting hold m_pLock and need a stopped filter. Derived
 * pins join in by overriding the check, complete and break steps.
 */
#include "dshow/CBasePin.h"

#include <cwchar>
#include <new>

#include "CEnumMediaTypes.h"
#include "dshow/CAutoLock.h"
#include "dshow/CBaseFilter.h"

CBasePin::CBasePin(LPCWSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
                   PIN_DIRECTION dir)
    : CUnknown(objectName, nullptr), m_pFilter(filter), m_pLock(lock), m_pinName(pinName ? pinName : L""), m_dir(dir) {}

CBasePin::~CBasePin() {
  // BreakConnect is not called here, as a virtual call would no longer reach the derived pin;
  // CBaseOutputPin does that in its own destructor.
  if (m_Connected) m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin has no count of its own: references go to the filter, so holding a pin keeps its filter
// alive, and releasing a pin never deletes the pin alone.
ULONG CBasePin::NonDelegatingAddRef() { return static_cast<IBaseFilter*>(m_pFilter)->AddRef(); }

ULONG CBasePin::NonDelegatingRelease() { return static_cast<IBaseFilter*>(m_pFilter)->Release(); }

bool CBasePin::IsStopped() const { return m_pFilter->IsStopped(); }

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (type) {
    CMediaType wanted(*type);
    return AgreeMediaType(receivePin, &wanted);
  }
  return AgreeMediaType(receivePin, nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
  // A complete type is tried alone.
  if (type && type->IsValid()) return AttemptConnection(receivePin, type);

  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  // The receiver's preferences first, then ours.
  for (int round = 0; round < 2; ++round) {
    IEnumMediaTypes* types = nullptr;
    const HRESULT hr = round == 0 ? receivePin->EnumMediaTypes(&types) : EnumMediaTypes(&types);
    if (FAILED(hr) || !types) continue;
    const HRESULT tried = TryMediaTypes(receivePin, type, types);
    types->Release();
    if (SUCCEEDED(tried)) return S_OK;
    // The later round's error replaces the earlier one. If the receiver's types all fail and our
    // own list is empty, the result is VFW_E_NO_ACCEPTABLE_TYPES.
    last = tried;
  }
  return last;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types) {
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (;;) {
    AM_MEDIA_TYPE* next = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next) return last;
    // Copied first and freed at once, so none of the ways out of the loop has to free it.
    CMediaType candidate(*next);
    DeleteMediaType(next);
    // A partial type only narrows the candidates by what it sets.
    if (partial && ((partial->majortype != GUID_NULL && partial->majortype != candidate.majortype) ||
                    (partial->subtype != GUID_NULL && partial->subtype != candidate.subtype) ||
                    (partial->formattype != GUID_NULL && partial->formattype != candidate.formattype)))
      continue;
    // A failed attempt undoes itself, so the next candidate starts from an unconnected pin.
    const HRESULT hr = AttemptConnection(receivePin, &candidate);
    if (SUCCEEDED(hr)) return hr;
    last = hr;
  }
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    // Needed even this early: a derived CheckConnect may already hold something, as CBaseOutputPin
    // does with the peer's input interface.
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(type);
  // Only S_OK accepts the type. Another success code, such as S_FALSE, is a refusal and is turned
  // into an error below, or the caller would take the pin for connected.
  if (hr == S_OK) {
    // Peer and type are recorded before ReceiveConnection, so that they are in place if the peer
    // asks this pin about the connection.
    m_Connected = receivePin;
    m_Connected->AddRef();
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
      hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
      if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr)) return hr;
        // The peer has already accepted and holds a reference to this pin, so it must be told to
        // let go.
        receivePin->Disconnect();
      }
    }
  } else if (SUCCEEDED(hr)) {
    hr = VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Still null when the type was refused, since the peer is recorded only after that check.
  if (m_Connected) {
    m_Connected->Release();
    m_Connected = nullptr;
  }
  BreakConnect();
  return hr;
}

HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  // The same steps as AttemptConnection, seen from the receiver: it neither calls back into
  // ReceiveConnection nor disconnects the peer, which cleans up its own side on failure.
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType candidate(*type);
  hr = CheckMediaType(&candidate);
  if (hr != S_OK) {
    BreakConnect();
    return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  m_Connected = connector;
  m_Connected->AddRef();
  hr = SetMediaType(&candidate);
  if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
  if (FAILED(hr)) {
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
  }
  return hr;
}

HRESULT CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (!m_Connected) return S_FALSE;
  // Runs before the peer is released, so an override can still use m_Connected; if it fails, the
  // pin stays connected.
  const HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  m_Connected->Release();
  m_Connected = nullptr;
  return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pin = m_Connected;
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_Connected) {
    // The caller gets an initialised empty type even on this error.
    CMediaType empty;
    CopyMediaType(type, &empty);
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(type, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = m_pFilter;
  // This is the reference the caller releases, as PIN_INFO requires.
  static_cast<IBaseFilter*>(m_pFilter)->AddRef();
  info->dir = m_dir;
  std::wcsncpy(info->achName, m_pinName.c_str(), 127);
  info->achName[127] = L'\0';
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = m_dir;
  return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  // Room for the terminator too: a three-character name takes (3 + 1) * 4 = 16 bytes where wchar_t
  // is four bytes.
  const size_t bytes = (m_pinName.size() + 1) * sizeof(wchar_t);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::wmemcpy(*id, m_pinName.c_str(), m_pinName.size() + 1);
  return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CMediaType candidate(*type);
  const HRESULT hr = CheckMediaType(&candidate);
  // Errors from the check also become S_FALSE, which SUCCEEDED lets through; callers must compare
  // with S_OK.
  return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  auto* e = new (std::nothrow) CEnumMediaTypes(this, 0);
  if (!e) return E_OUTOFMEMORY;
  return GetInterface(static_cast<IEnumMediaTypes*>(e), reinterpret_cast<void**>(types));
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
HRESULT CBasePin::EndOfStream() { return S_OK; }
HRESULT CBasePin::BeginFlush() { return S_OK; }
HRESULT CBasePin::EndFlush() { return S_OK; }
HRESULT CBasePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

HRESULT CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT CBasePin::SetSink(IQualityControl* sink) {
  CAutoLock lock(m_pLock);
  m_pQSink = sink;  // not referenced, as the sink outlives the pin
  return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
  m_mt = *type;
  return S_OK;
}

// By default a pin offers no types: position 0 is already past the end. That answer is a success
// code and leaves the output type untouched.
HRESULT CBasePin::GetMediaType(int position, CMediaType*) { return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION dir;
  const HRESULT hr = pin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  // Two output pins, for example, cannot be joined.
  return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

// This and the hooks below succeed without doing anything, so a derived pin overrides only the
// steps it needs; CBaseOutputPin replaces all but Run.
HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBasePin::Active() { return S_OK; }
HRESULT CBasePin::Inactive() { return S_OK; }
HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }
