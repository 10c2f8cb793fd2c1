/*
 * Lends a fixed pool of CMediaSample objects over aligned buffers. SetProperties must come first,
 * Commit then builds the pool, GetBuffer waits for a free sample, and a sample's last Release
 * returns it through ReleaseBuffer. Decommit stops the lending, but the pool is freed only once
 * m_out, the number of lent samples, is zero. m_mutex guards the pool, the properties and the
 * counters.
 */
#include "dshow/CMemAllocator.h"

#include "dshow/CMediaSample.h"
#include "dshow/guids.h"

CMemAllocator::CMemAllocator(LPCWSTR name, IUnknown* outer, HRESULT* phr) : CUnknown(name, outer, phr) {}

CMemAllocator::~CMemAllocator() {
  std::lock_guard<std::mutex> lock(m_mutex);
  FreeLocked();
}

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_committed) return VFW_E_ALREADY_COMMITTED;
  if (m_out != 0) return VFW_E_BUFFERS_OUTSTANDING;
  const LONG align = request->cbAlign == 0 ? 1 : request->cbAlign;
  // A power of two shares no bits with itself minus one: 16 & 15 is 0 and passes, while 24 & 23 is
  // 16 and is refused.
  if (align < 0 || (align & (align - 1)) != 0 || request->cbBuffer < 0 || request->cbPrefix < 0 ||
      request->cBuffers < 0)
    return E_INVALIDARG;
  m_props.cBuffers = request->cBuffers < 1 ? 1 : request->cBuffers;
  m_props.cbBuffer = request->cbBuffer;
  m_props.cbAlign = align;
  m_props.cbPrefix = request->cbPrefix;
  m_propsSet = true;
  *actual = m_props;
  return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  *props = m_props;
  return S_OK;
}

HRESULT CMemAllocator::Commit() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_propsSet) return VFW_E_SIZENOTSET;
  if (m_committed) return S_OK;
  // A pool kept alive by outstanding samples after Decommit is reused as it is; SetProperties
  // cannot have changed its sizes while samples were out.
  if (m_samples.empty()) {
    // Samples of a previous commit may still be out: their memory stays until they return.
    if (m_out != 0) return VFW_E_BUFFERS_OUTSTANDING;
    const size_t bytes = static_cast<size_t>(m_props.cbPrefix) + static_cast<size_t>(m_props.cbBuffer) +
                         static_cast<size_t>(m_props.cbAlign);
    for (LONG i = 0; i < m_props.cBuffers; ++i) {
      std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[bytes]);
      if (!block) {
        FreeLocked();
        return E_OUTOFMEMORY;
      }
      const uintptr_t raw = reinterpret_cast<uintptr_t>(block.get()) + static_cast<uintptr_t>(m_props.cbPrefix);
      // Rounds up to the next multiple of cbAlign: with 16, an address ending in 0x08 moves to
      // 0x10. The shift is at most cbAlign - 1 bytes, which the extra cbAlign in the block size
      // covers, and the prefix bytes stay in front of the data.
      const uintptr_t aligned =
          (raw + static_cast<uintptr_t>(m_props.cbAlign) - 1) & ~(static_cast<uintptr_t>(m_props.cbAlign) - 1);
      m_samples.push_back(std::make_unique<CMediaSample>(this, reinterpret_cast<BYTE*>(aligned), m_props.cbBuffer));
      m_free.push_back(m_samples.back().get());
      m_memory.push_back(std::move(block));
    }
  }
  m_committed = true;
  return S_OK;
}

HRESULT CMemAllocator::Decommit() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_committed = false;
    if (m_out == 0) FreeLocked();
  }
  // Wakes threads waiting in GetBuffer so that they return VFW_E_NOT_COMMITTED.
  m_freed.notify_all();
  return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  CMediaSample* taken = nullptr;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Decommit also ends the wait, so the committed flag has to be checked again before a sample
    // is taken.
    m_freed.wait(lock, [this] { return !m_committed || !m_free.empty(); });
    if (!m_committed) return VFW_E_NOT_COMMITTED;
    taken = m_free.back();
    m_free.pop_back();
    ++m_out;
    taken->Reset();
  }
  // Kept alive while the sample is out.
  AddRef();
  *sample = taken;
  return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(static_cast<CMediaSample*>(sample));
    --m_out;
    if (!m_committed && m_out == 0) FreeLocked();
  }
  m_freed.notify_all();
  // Drops the reference taken in GetBuffer. It comes last and outside the lock because it may
  // destroy the allocator, whose destructor locks m_mutex.
  Release();
  return S_OK;
}

// The caller holds m_mutex and has made sure that no sample is out. The free list goes first, as
// it points into m_samples, whose buffers lie in m_memory.
void CMemAllocator::FreeLocked() {
  m_free.clear();
  m_samples.clear();
  m_memory.clear();
}
