/*
 * Walks a pin's media types by index, asking the pin for each one when Next is called instead of
 * storing a list. The enumerator holds a reference on the pin for its whole life, and a clone
 * takes its own and continues from the same position.
 */
#include "CEnumMediaTypes.h"

#include <new>

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, int position)
    : CUnknown(L"CEnumMediaTypes", nullptr), m_pin(pin), m_position(position) {
  static_cast<IPin*>(m_pin)->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { static_cast<IPin*>(m_pin)->Release(); }

HRESULT CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IEnumMediaTypes) return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (!types) return E_POINTER;
  // S_FALSE alone does not tell how many entries were filled, so fetched may be left out only when
  // one is requested.
  if (count != 1 && !fetched) return E_INVALIDARG;
  ULONG got = 0;
  while (got < count) {
    CMediaType type;
    const HRESULT hr = m_pin->GetMediaType(m_position, &type);
    if (hr != S_OK) break;  // VFW_S_NO_MORE_ITEMS or a failure ends the list
    ++m_position;
    // The local type frees its format block at the end of this pass, so the caller gets a separate
    // copy to free with DeleteMediaType.
    AM_MEDIA_TYPE* copy = CreateMediaType(&type);
    if (!copy) break;
    types[got++] = copy;
  }
  if (fetched) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG count) {
  m_position += static_cast<int>(count);
  return S_OK;
}

HRESULT CEnumMediaTypes::Reset() {
  m_position = 0;
  return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** copy) {
  if (!copy) return E_POINTER;
  auto* e = new (std::nothrow) CEnumMediaTypes(m_pin, m_position);
  if (!e) return E_OUTOFMEMORY;
  return GetInterface(static_cast<IEnumMediaTypes*>(e), reinterpret_cast<void**>(copy));
}
