/*
 * Implements a media sample over one buffer lent by a CMemAllocator, with its times, flags and
 * optional media type. Samples are recycled: the last Release hands the object back to the
 * allocator, which calls Reset before lending it again. The buffer memory belongs to the
 * allocator; the sample frees only its media type.
 */
#include "dshow/CMediaSample.h"

#include "dshow/CMediaType.h"
#include "dshow/CMemAllocator.h"

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : m_allocator(allocator), m_buffer(buffer), m_size(size), m_actual(size) {}

CMediaSample::~CMediaSample() { DeleteMediaType(m_type); }

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample) return GetInterface(this, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CMediaSample::Release() {
  // Kept in a local because the return value is still needed after the object may be gone.
  const long left = --m_cRef;
  // Back to the allocator, which may free this object: nothing of it is touched afterwards.
  if (left == 0) m_allocator->ReleaseBuffer(this);
  return static_cast<ULONG>(left);
}

void CMediaSample::Reset() {
  // This one reference belongs to the caller of the allocator's GetBuffer.
  m_cRef = 1;
  m_actual = m_size;
  m_timeValid = m_stopValid = m_sync = m_preroll = m_discontinuity = false;
  m_start = m_end = 0;
  // A format change attached during the previous use must not travel with the next one.
  DeleteMediaType(m_type);
  m_type = nullptr;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = m_buffer;
  return S_OK;
}

LONG CMediaSample::GetSize() { return m_size; }

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!start || !end) return E_POINTER;
  if (!m_timeValid) return VFW_E_WRONG_STATE;  // no time set on this sample
  *start = m_start;
  *end = m_stopValid ? m_end : m_start + 1;
  // With only a start time set, a start of 1000 is reported with an end of 1001 and
  // VFW_S_NO_MORE_ITEMS, which is still a success code.
  return m_stopValid ? S_OK : VFW_S_NO_MORE_ITEMS;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  // A null start clears both times, whatever end holds.
  if (!start) {
    m_timeValid = m_stopValid = false;
    return S_OK;
  }
  m_start = *start;
  m_timeValid = true;
  m_stopValid = end != nullptr;
  if (end) m_end = *end;
  return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() { return m_sync ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetSyncPoint(BOOL sync) {
  m_sync = sync != FALSE;
  return S_OK;
}
HRESULT CMediaSample::IsPreroll() { return m_preroll ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetPreroll(BOOL preroll) {
  m_preroll = preroll != FALSE;
  return S_OK;
}
LONG CMediaSample::GetActualDataLength() { return m_actual; }
HRESULT CMediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > m_size) return E_INVALIDARG;
  m_actual = length;
  return S_OK;
}

// The caller receives its own copy and frees it with DeleteMediaType.
HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  if (!m_type) return S_FALSE;  // the connection's type holds
  *type = CreateMediaType(m_type);
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
  // The old type goes first, so a null argument clears it and a failed allocation leaves the
  // sample without a type.
  DeleteMediaType(m_type);
  m_type = nullptr;
  if (!type) return S_OK;
  m_type = CreateMediaType(type);
  return m_type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::IsDiscontinuity() { return m_discontinuity ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity) {
  m_discontinuity = discontinuity != FALSE;
  return S_OK;
}
// Media times are not stored: setting them is accepted without effect, and reading them reports
// that none are set.
HRESULT CMediaSample::GetMediaTime(LONGLONG*, LONGLONG*) { return VFW_E_WRONG_STATE; }
HRESULT CMediaSample::SetMediaTime(LONGLONG*, LONGLONG*) { return S_OK; }
