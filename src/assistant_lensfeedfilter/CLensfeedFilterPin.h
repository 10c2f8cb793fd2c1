// The output pin "Out" of a camera device: 16 RGB24 formats, the newest frame of the device's frame
// channel in every sample, samples stamped and paced at the frame interval, and the producer process
// started when a format is accepted (and, for the assistant's device, when streaming starts).
//
// Threads: negotiation, IAMStreamConfig and IKsPropertySet on the client's threads; FillBuffer,
// OnThreadStartPlay and OnThreadDestroy on the pin's streaming thread. GetMediaType, SetMediaType,
// DecideBufferSize and GetFormat hold the filter's state lock; FillBuffer holds the stream lock;
// SetFormat changes the format under both, so a running FillBuffer never sees it half changed.
#pragma once

#include <atomic>
#include <string>

#include "CShmVideoChannel.h"
#include "dshow/CCritSec.h"
#include "dshow/CSourceStream.h"

class CLensfeedFilter;

class CLensfeedFilterPin : public CSourceStream, public IAMStreamConfig, public IKsPropertySet {
 public:
  CLensfeedFilterPin(HRESULT* phr, CLensfeedFilter* filter);
  // Closes the channel. The filter has stopped streaming before it deletes the pin.
  ~CLensfeedFilterPin() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CSourceStream
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadDestroy() override;
  HRESULT OnThreadStartPlay() override;

  // Output pin
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT Notify(IBaseFilter* self, Quality q) override;

  // The test of SetFormat; never starts the producer.
  HRESULT MyCheckMediaType(const AM_MEDIA_TYPE* type);

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  // IKsPropertySet
  HRESULT Set(REFGUID set, DWORD id, LPVOID instanceData, DWORD instanceBytes, LPVOID data, DWORD dataBytes) override;
  HRESULT Get(REFGUID set, DWORD id, LPVOID instanceData, DWORD instanceBytes, LPVOID data, DWORD dataBytes,
              DWORD* returnedBytes) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

  // Starts the producer directly (no shell) when no process of its name runs. Any thread; no lock.
  void StartMainProcess();
  // The module path registered for the class; false when none (or empty). Cut at 259 characters.
  static bool GetLensfeedPathByCLSID(REFCLSID clsid, std::wstring* modulePath);

  // What the pin uses to build its paths and pace its samples.
  const std::wstring& PlaceholderPath() const { return m_placeholder; }
  REFERENCE_TIME FrameInterval() const { return m_rtFrameLength.load(); }

 private:
  CCritSec m_cSharedState;  // the stream lock
  std::atomic<REFERENCE_TIME> m_rtFrameLength{666666};
  std::atomic<int> m_iImageWidth{640};
  std::atomic<int> m_iImageHeight{480};
  std::atomic<bool> m_bFormatSet{false};
  // Streaming thread only.
  REFERENCE_TIME m_rtSampleStart = 0;
  REFERENCE_TIME m_rtSampleEnd = 0;
  long m_lastFillMs = 0;

  CShmVideoChannel m_channel;
  bool m_channelOpen = false;
  std::wstring m_placeholder;
};
