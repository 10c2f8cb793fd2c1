/*
 * Turns filter registration calls into FilterCategory::Add and FilterCategory::Remove. Both
 * directions fill in a missing category or instance name in the same way, so a filter registered
 * with nulls can be removed with nulls.
 */
#include "CFilterMapper2.h"

#include "FilterCategory.h"
#include "dshow/guids.h"

CFilterMapper2::CFilterMapper2() : CUnknown(L"CFilterMapper2", nullptr) {}

CFilterMapper2::~CFilterMapper2() = default;

HRESULT CFilterMapper2::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IFilterMapper2) return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFilterMapper2::CreateCategory(REFCLSID, DWORD, LPCWSTR) { return E_NOTIMPL; }

HRESULT CFilterMapper2::UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) {
  const CLSID& where = category ? *category : CLSID_LegacyAmFilterCategory;
  // This default must stay identical to the one in RegisterFilter, or the entry would not be found
  // under its name.
  const std::wstring name = instance ? std::wstring(instance) : Utf8ToWide(GuidToString(filter));
  return FilterCategory::Remove(where, name);
}

HRESULT CFilterMapper2::RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                       LPCOLESTR instance, const REGFILTER2* record) {
  if (!name || !record) return E_POINTER;
  // Other versions of REGFILTER2 describe their pins with a different structure, so only version 1
  // is passed on.
  if (record->dwVersion != 1) return E_NOTIMPL;
  if (moniker) *moniker = nullptr;  // no monikers here
  const CLSID& where = category ? *category : CLSID_LegacyAmFilterCategory;
  const std::wstring instanceName = instance ? std::wstring(instance) : Utf8ToWide(GuidToString(filter));
  return FilterCategory::Add(where, instanceName, name, filter, *record);
}
