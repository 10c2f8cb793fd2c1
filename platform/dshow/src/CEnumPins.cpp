/*
 * Hands out pins from a private vector filled at construction, so pins added to or removed from
 * the filter later do not disturb a running enumeration. The list keeps its own references until
 * the destructor, Next adds one more for the caller, and a clone copies both list and position.
 */
#include "CEnumPins.h"

#include <new>

CEnumPins::CEnumPins(std::vector<IPin*> pins, size_t position)
    : CUnknown(L"CEnumPins", nullptr), m_pins(std::move(pins)), m_position(position) {
  for (IPin* pin : m_pins) pin->AddRef();
}

CEnumPins::~CEnumPins() {
  for (IPin* pin : m_pins) pin->Release();
}

HRESULT CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (!pins) return E_POINTER;
  if (count != 1 && !fetched) return E_INVALIDARG;
  ULONG got = 0;
  while (got < count && m_position < m_pins.size()) {
    pins[got] = m_pins[m_position++];
    pins[got++]->AddRef();
  }
  if (fetched) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG count) {
  // The position stops at the end of the list: with 3 pins and position 1, skipping 5 gives 3 and
  // S_FALSE.
  m_position = m_position + count > m_pins.size() ? m_pins.size() : m_position + count;
  return m_position < m_pins.size() ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Reset() {
  m_position = 0;
  return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** copy) {
  if (!copy) return E_POINTER;
  auto* e = new (std::nothrow) CEnumPins(m_pins, m_position);
  if (!e) return E_OUTOFMEMORY;
  return GetInterface(static_cast<IEnumPins*>(e), reinterpret_cast<void**>(copy));
}
