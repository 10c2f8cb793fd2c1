// One buffer of an allocator. Its count goes up and down on any thread; at zero the sample goes back
// to its allocator instead of being deleted. Fields are set by the thread that holds the sample.
#pragma once

#include <atomic>

#include "dshow/strmif.h"

class CMemAllocator;

class DSHOW_API CMediaSample : public IMediaSample {
 public:
  CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size);
  virtual ~CMediaSample();
  CMediaSample(const CMediaSample&) = delete;
  CMediaSample& operator=(const CMediaSample&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetPointer(BYTE** buffer) override;
  LONG GetSize() override;
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  HRESULT IsSyncPoint() override;
  HRESULT SetSyncPoint(BOOL sync) override;
  HRESULT IsPreroll() override;
  HRESULT SetPreroll(BOOL preroll) override;
  LONG GetActualDataLength() override;
  HRESULT SetActualDataLength(LONG length) override;
  HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
  HRESULT SetMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT IsDiscontinuity() override;
  HRESULT SetDiscontinuity(BOOL discontinuity) override;
  HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;
  HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) override;

  // Called by the allocator when it hands the sample out: count 1, properties cleared.
  void Reset();

 private:
  CMemAllocator* m_allocator;
  BYTE* m_buffer;
  LONG m_size;
  LONG m_actual;
  std::atomic<long> m_cRef{0};
  bool m_timeValid = false;
  bool m_stopValid = false;
  bool m_sync = false;
  bool m_preroll = false;
  bool m_discontinuity = false;
  REFERENCE_TIME m_start = 0;
  REFERENCE_TIME m_end = 0;
  AM_MEDIA_TYPE* m_type = nullptr;
};
