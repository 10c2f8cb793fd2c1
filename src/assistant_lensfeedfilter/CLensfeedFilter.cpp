/*
 * Builds the capture filter and its pin, and ties the pin's life to the filter's. CreateInstance
 * makes the filter, whose constructor makes the pin; the destructor stops streaming before it
 * deletes that pin. Queries for the two interfaces the pin implements are forwarded to it.
 */
#include "CLensfeedFilter.h"

#include <new>

#include "CLensfeedFilterPin.h"
#include "LensfeedDevice.h"

CUnknown* CLensfeedFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CLensfeedFilter(outer, phr);
  if (!filter) {
    LENSFEED_LOG(LOG_ERROR, "CLensfeedFilter::CreateInstance", "pNewFilter == NULL");
    if (phr) *phr = E_OUTOFMEMORY;
  }
  return filter;
}

CLensfeedFilter::CLensfeedFilter(LPUNKNOWN outer, HRESULT* phr)
    : CSource(LensfeedDevice::kObjectName, outer, LensfeedDevice::kClsid, phr) {
  m_pPin = new (std::nothrow) CLensfeedFilterPin(phr, this);
  if (!m_pPin) {
    LENSFEED_LOG(LOG_ERROR, "CLensfeedFilter::CLensfeedFilter", "m_pPin == NULL");
    if (phr) *phr = E_OUTOFMEMORY;
  }
}

CLensfeedFilter::~CLensfeedFilter() {
  Stop();
  delete m_pPin;
}

HRESULT CLensfeedFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // A null pin, left by a failed allocation, sends these two queries to CSource as well.
  if (m_pPin && (riid == IID_IAMStreamConfig || riid == IID_IKsPropertySet))
    return m_pPin->NonDelegatingQueryInterface(riid, ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}
