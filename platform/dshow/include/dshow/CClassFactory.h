// The class factory handed out by a module's DllGetClassObject for one template. It and every object
// it creates count as live objects of the module, as do server locks, until released.
// Any thread may call.
#pragma once

#include <atomic>

#include "dshow/CFactoryTemplate.h"
#include "dshow/CUnknown.h"

// Per-module counts behind DllCanUnloadNow.
struct DShowModuleState {
  std::atomic<long> objects{0};
  std::atomic<long> locks{0};
};

class DSHOW_API CClassFactory : public CUnknown, public IClassFactory {
 public:
  CClassFactory(const CFactoryTemplate* entry, DShowModuleState* module);
  ~CClassFactory() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;  // IClassFactory

  // Aggregation is allowed only when IUnknown is asked for (CLASS_E_NOAGGREGATION otherwise).
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  const CFactoryTemplate* m_entry;
  DShowModuleState* m_module;
};

// The base classes' DllGetClassObject and DllCanUnloadNow over a module's table.
DSHOW_API HRESULT DShowGetClassObject(const CFactoryTemplate* templates, int count, DShowModuleState* module,
                                      REFCLSID clsid, REFIID riid, void** ppv);
DSHOW_API HRESULT DShowCanUnloadNow(const DShowModuleState* module);
