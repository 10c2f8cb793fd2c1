// The filter mapper: registers a filter in a category of the registry file and removes it again.
// Any thread.
#pragma once

#include "dshow/CUnknown.h"
#include "dshow/strmif.h"

class CFilterMapper2 final : public CUnknown, public IFilterMapper2 {
 public:
  CFilterMapper2();
  ~CFilterMapper2() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;  // IFilterMapper2

  HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override;
  // A null category is the DirectShow filters category; a null instance name is the filter's CLSID.
  HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) override;
  HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category, LPCOLESTR instance,
                         const REGFILTER2* record) override;
};
