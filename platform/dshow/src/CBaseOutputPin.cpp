/*
 * Gives a pin the means to send samples: while connecting it obtains the peer's IMemInputPin and
 * settles on one allocator, and then buffers come from that allocator and go to that interface.
 * CheckConnect must run before CompleteConnect, because it fetches the interface DecideAllocator
 * works with. Both pointers are counted references, dropped by BreakConnect.
 */
#include "dshow/CBaseOutputPin.h"

#include <new>

#include "dshow/CMemAllocator.h"

CBaseOutputPin::CBaseOutputPin(LPCWSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() { CBaseOutputPin::BreakConnect(); }

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  // Overwriting a pointer kept from an earlier check would leak its reference.
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  return FAILED(hr) ? VFW_E_NO_ALLOCATOR : S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  // Pointers are cleared once released, so repeated calls do no harm: a failed attempt and the
  // destructor both end up here.
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (!pin || !allocator) return E_POINTER;
  *allocator = nullptr;
  ALLOCATOR_PROPERTIES request{};
  pin->GetAllocatorRequirements(&request);
  // The result above is ignored, so a pin that states no needs leaves zeros; an alignment of 1
  // accepts any address.
  if (request.cbAlign == 0) request.cbAlign = 1;

  // The input pin's allocator first.
  HRESULT hr = pin->GetAllocator(allocator);
  if (SUCCEEDED(hr) && *allocator) {
    hr = DecideBufferSize(*allocator, &request);
    if (SUCCEEDED(hr)) {
      hr = pin->NotifyAllocator(*allocator, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  // Reached when the peer offers no allocator, or when the sizing or the notification failed.
  if (*allocator) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  // Then one of ours.
  HRESULT created = S_OK;
  auto* own = new (std::nothrow) CMemAllocator(L"CMemAllocator", nullptr, &created);
  if (!own) return E_OUTOFMEMORY;
  own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
  hr = DecideBufferSize(*allocator, &request);
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
  // The pointer is cleared as well, or BreakConnect would release it a second time.
  if (FAILED(hr)) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  return hr;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags) {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->GetBuffer(sample, start, end, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  // End of stream is an IPin call, so it goes to the connected pin and not through IMemInputPin.
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::Active() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

// Output pins start connections and refuse to be the receiving end.
HRESULT CBaseOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }
