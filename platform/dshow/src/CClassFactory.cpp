/*
 * Serves COM class factories from a table of CFactoryTemplate entries. DShowGetClassObject finds
 * the entry for a CLSID and hands out a factory bound to it; CreateInstance then calls that
 * entry's creation function. Factories and the objects they create are counted in the same
 * DShowModuleState, LockServer moves its lock count, and DShowCanUnloadNow answers from both
 * counts.
 */
#include "dshow/CClassFactory.h"

#include <new>

#include "dshow/guids.h"

CClassFactory::CClassFactory(const CFactoryTemplate* entry, DShowModuleState* module)
    : CUnknown(L"Class factory", nullptr), m_entry(entry), m_module(module) {
  CountInModule(&m_module->objects);
}

CClassFactory::~CClassFactory() = default;

HRESULT CClassFactory::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IClassFactory) return GetInterface(static_cast<IClassFactory*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregating outer object must ask for IUnknown, because it needs the inner object's own
  // unknown to control its lifetime.
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  HRESULT hr = S_OK;
  CUnknown* object = m_entry->m_lpfnNew(outer, &hr);
  if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete object;
    return hr;
  }
  object->CountInModule(&m_module->objects);
  // The extra reference keeps a failing query from leaving an object nobody owns.
  object->NonDelegatingAddRef();
  // The non-delegating query makes an aggregated object answer for itself; the ordinary one would
  // go to the outer object.
  hr = object->NonDelegatingQueryInterface(riid, ppv);
  object->NonDelegatingRelease();
  return hr;
}

HRESULT CClassFactory::LockServer(BOOL lock) {
  if (lock)
    m_module->locks.fetch_add(1);
  else
    m_module->locks.fetch_sub(1);
  return S_OK;
}

HRESULT DShowGetClassObject(const CFactoryTemplate* templates, int count, DShowModuleState* module, REFCLSID clsid,
                            REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < count; ++i) {
    if (!templates[i].m_ClsID || *templates[i].m_ClsID != clsid) continue;
    auto* factory = new (std::nothrow) CClassFactory(&templates[i], module);
    if (!factory) return E_OUTOFMEMORY;
    // Holds the factory during the query. On success the reference left after the release below is
    // the caller's.
    factory->NonDelegatingAddRef();
    const HRESULT hr = factory->NonDelegatingQueryInterface(riid, ppv);
    factory->NonDelegatingRelease();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DShowCanUnloadNow(const DShowModuleState* module) {
  return module->objects.load() == 0 && module->locks.load() == 0 ? S_OK : S_FALSE;
}
