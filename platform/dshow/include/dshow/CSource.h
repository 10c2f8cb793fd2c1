// A source filter: a list of CSourceStream output pins behind one state lock (pStateLock).
#pragma once

#include <vector>

#include "dshow/CBaseFilter.h"
#include "dshow/CCritSec.h"

class CSourceStream;

class DSHOW_API CSource : public CBaseFilter {
 public:
  CSource(LPCWSTR name, IUnknown* outer, REFCLSID clsid, HRESULT* phr = nullptr);
  // Deletes the pins still in the list.
  ~CSource() override;

  int GetPinCount() override;
  CBasePin* GetPin(int index) override;
  CCritSec* pStateLock() { return &m_cStateLock; }

  // Called by CSourceStream's constructor and destructor.
  HRESULT AddPin(CSourceStream* pin);
  HRESULT RemovePin(CSourceStream* pin);

 protected:
  CCritSec m_cStateLock;
  std::vector<CSourceStream*> m_paStreams;
};
