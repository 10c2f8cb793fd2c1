// A filter: its state, pins and class id. State changes run under the filter's state lock and reach
// the connected pins in order; Stop returns once every pin is inactive (for a source: its worker
// thread joined). Threads: the client's threads; the state lock guards state and pins.
#pragma once

#include <string>

#include "dshow/CUnknown.h"
#include "dshow/strmif.h"

class CBasePin;
class CCritSec;

class DSHOW_API CBaseFilter : public CUnknown, public IBaseFilter {
 public:
  CBaseFilter(LPCWSTR name, IUnknown* outer, CCritSec* lock, REFCLSID clsid, HRESULT* phr = nullptr);
  ~CBaseFilter() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;  // IBaseFilter, IMediaFilter, IPersist

  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD waitMs, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT GetSyncSource(IReferenceClock** clock) override;
  HRESULT EnumPins(IEnumPins** pins) override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT QueryVendorInfo(LPWSTR* info) override;

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int index) = 0;

  bool IsStopped() const { return m_State == State_Stopped; }
  CCritSec* StateLock() const { return m_pLock; }

 protected:
  CCritSec* m_pLock;
  FILTER_STATE m_State = State_Stopped;
  CLSID m_clsid;
  REFERENCE_TIME m_tStart = 0;
  IFilterGraph* m_pGraph = nullptr;
  std::wstring m_graphName;
};
