/*
 * Gives COM objects their reference count and their support for aggregation. Without an outer
 * object the owner is the object's own m_inner.
 */
#include "dshow/CUnknown.h"

#include "dshow/guids.h"

CUnknown::CUnknown(LPCWSTR name, IUnknown* outer, HRESULT* phr)
    : CBaseObject(name), m_owner(outer ? outer : &m_inner) {}

CUnknown::~CUnknown() = default;

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IUnknown is answered with m_inner rather than the owner, so an outer object can reach the
  // inner one's own count.
  if (riid == IID_IUnknown) return GetInterface(&m_inner, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CUnknown::NonDelegatingRelease() {
  // The local copy lets the last line return the count without touching a member that another
  // holder may have deleted by then.
  const long left = --m_cRef;
  if (left == 0) {
    // Guards against a destructor that adds and releases a reference of its own.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(left);
}
