// The client's input pin: takes RGB24 video connections, lends its allocator, and keeps copies of the
// samples it receives in a small queue (the oldest are dropped when the reader falls behind).
// Threads: connection calls on the client's thread; Receive on the device's streaming thread; Take
// on the client's thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "dshow/CMediaType.h"
#include "dshow/CUnknown.h"
#include "dshow/CVideoCaptureClient.h"
#include "dshow/strmif.h"

class CSampleSinkPin final : public CUnknown, public IPin, public IMemInputPin {
 public:
  CSampleSinkPin();
  ~CSampleSinkPin() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;  // IPin, IMemInputPin

  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* dir) override;
  HRESULT QueryId(LPWSTR* id) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  HRESULT GetAllocator(IMemAllocator** allocator) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
  HRESULT ReceiveCanBlock() override;

  bool Take(VideoCaptureSample* sample, DWORD timeoutMs);
  void Clear();

 private:
  static bool Acceptable(const AM_MEDIA_TYPE* type);

  std::mutex m_lock;  // connection state and the queue
  std::condition_variable m_arrived;
  IPin* m_connected = nullptr;
  CMediaType m_mt;
  IMemAllocator* m_allocator = nullptr;
  std::deque<VideoCaptureSample> m_queue;
};
