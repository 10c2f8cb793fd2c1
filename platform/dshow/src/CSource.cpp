/*
 * Keeps a source filter's list of stream pins and gives access to it by index. Access through the
 * methods is guarded by m_cStateLock, which the filter also passes to CBaseFilter. The list holds
 * plain pointers without references, and the destructor deletes the pins still in it.
 */
#include "dshow/CSource.h"

#include <algorithm>

#include "dshow/CAutoLock.h"
#include "dshow/CSourceStream.h"

CSource::CSource(LPCWSTR name, IUnknown* outer, REFCLSID clsid, HRESULT* phr)
    : CBaseFilter(name, outer, &m_cStateLock, clsid, phr) {}

CSource::~CSource() {
  // Each pin removes itself from the list as it goes.
  while (!m_paStreams.empty()) delete m_paStreams.back();
}

int CSource::GetPinCount() {
  CAutoLock lock(&m_cStateLock);
  return static_cast<int>(m_paStreams.size());
}

// The pointer comes back without an added reference; an index outside the list gives null.
CBasePin* CSource::GetPin(int index) {
  CAutoLock lock(&m_cStateLock);
  if (index < 0 || index >= static_cast<int>(m_paStreams.size())) return nullptr;
  return m_paStreams[static_cast<size_t>(index)];
}

HRESULT CSource::AddPin(CSourceStream* pin) {
  CAutoLock lock(&m_cStateLock);
  m_paStreams.push_back(pin);
  return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin) {
  CAutoLock lock(&m_cStateLock);
  auto it = std::find(m_paStreams.begin(), m_paStreams.end(), pin);
  if (it == m_paStreams.end()) return S_FALSE;
  m_paStreams.erase(it);
  return S_OK;
}
