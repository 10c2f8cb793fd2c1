// A memory allocator: a fixed set of equal buffers, handed out one at a time. Any thread may call;
// GetBuffer blocks while every buffer is out, until one comes back or the allocator is decommitted.
// The allocator keeps itself alive while any sample is out.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "dshow/CUnknown.h"
#include "dshow/strmif.h"

class CMediaSample;

class DSHOW_API CMemAllocator : public CUnknown, public IMemAllocator {
 public:
  CMemAllocator(LPCWSTR name, IUnknown* outer, HRESULT* phr);
  ~CMemAllocator() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Refused while committed or while samples are out. Alignment must be a power of two.
  HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
  HRESULT Commit() override;
  // Wakes every GetBuffer waiter (VFW_E_NOT_COMMITTED); memory goes once all samples are back.
  HRESULT Decommit() override;
  HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
  HRESULT ReleaseBuffer(IMediaSample* sample) override;

 private:
  void FreeLocked();

  std::mutex m_mutex;
  std::condition_variable m_freed;
  ALLOCATOR_PROPERTIES m_props{};
  bool m_propsSet = false;
  bool m_committed = false;
  std::vector<std::unique_ptr<BYTE[]>> m_memory;
  std::vector<std::unique_ptr<CMediaSample>> m_samples;
  std::vector<CMediaSample*> m_free;
  size_t m_out = 0;
};
