/*
 * Keeps a filter's streaming state and passes each change on to its connected pins, and lets
 * clients find those pins. Stopping, pausing and running walk GetPinCount and GetPin, skipping
 * null and unconnected pins. A start from Stopped always goes through Pause, so pins are activated
 * before they run. The state and graph name are guarded by m_pLock, which must be recursive
 * because Run calls Pause while holding it.
 */
#include "dshow/CBaseFilter.h"

#include <cwchar>
#include <new>
#include <vector>

#include "CEnumPins.h"
#include "dshow/CAutoLock.h"
#include "dshow/CBasePin.h"

CBaseFilter::CBaseFilter(LPCWSTR name, IUnknown* outer, CCritSec* lock, REFCLSID clsid, HRESULT* phr)
    : CUnknown(name, outer, phr), m_pLock(lock), m_clsid(clsid) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
    return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

HRESULT CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  // One pin's failure does not end the loop: the others must still be deactivated. The first error
  // is returned, yet the state becomes Stopped all the same.
  HRESULT result = S_OK;
  if (m_State != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT hr = pin->Inactive();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
  }
  m_State = State_Stopped;
  return result;
}

HRESULT CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Coming from Running, the pins are already active, so only the state changes.
  if (m_State == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT hr = pin->Active();
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(m_pLock);
  m_tStart = start;
  if (m_State == State_Stopped) {
    // A virtual call, so a derived filter's Pause takes part too. From Stopped, each connected pin
    // sees Active and then Run.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (m_State != State_Running) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT hr = pin->Run(start);
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  CAutoLock lock(m_pLock);
  *state = m_State;
  return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock*) { return S_OK; }

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  *clock = nullptr;
  return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  std::vector<IPin*> list;
  {
    // The lock covers only the walk over the pins; the enumerator gets a snapshot, and pins added
    // later do not appear in it.
    CAutoLock lock(m_pLock);
    for (int i = 0; i < GetPinCount(); ++i) {
      if (CBasePin* pin = GetPin(i)) list.push_back(static_cast<IPin*>(pin));
    }
  }
  auto* e = new (std::nothrow) CEnumPins(std::move(list));
  if (!e) return E_OUTOFMEMORY;
  return GetInterface(static_cast<IEnumPins*>(e), reinterpret_cast<void**>(pins));
}

HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  CAutoLock lock(m_pLock);
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* candidate = GetPin(i);
    // An exact, case-sensitive comparison; with duplicate names the first pin wins.
    if (candidate && std::wcscmp(candidate->PinName(), id) == 0)
      return GetInterface(static_cast<IPin*>(candidate), reinterpret_cast<void**>(pin));
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  CAutoLock lock(m_pLock);
  // wcsncpy writes no terminator when the name has 127 or more characters, hence the explicit one
  // in the last element.
  std::wcsncpy(info->achName, m_graphName.c_str(), 127);
  info->achName[127] = L'\0';
  info->pGraph = m_pGraph;  // never a real graph here, so nothing to reference
  return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(m_pLock);
  m_pGraph = graph;
  // A null name is stored as empty, since a wstring must not be assigned a null pointer.
  m_graphName = name ? name : L"";
  return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }
