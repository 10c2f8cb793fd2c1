// The client side of a camera device, in the role a streaming or chat program plays: list the video
// input devices, load one device's module through its exports, read and choose its formats, connect
// it to a sample sink of our own, run it and take the samples it delivers, stop it.
//
// Threads: one thread drives a client (every call below); the device delivers samples on its own
// streaming thread into a small queue that TakeSample reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dshow/strmif.h"

struct VideoInputDevice {
  std::wstring name;
  CLSID clsid;
};
// The devices registered in the video input category, by friendly name.
DSHOW_API std::vector<VideoInputDevice> ListVideoInputDevices();

struct VideoCaptureFormat {
  int index;  // for SetFormat
  int width;
  int height;  // positive: bottom-up rows
  int bitCount;
  REFERENCE_TIME minFrameInterval;
  REFERENCE_TIME maxFrameInterval;
};

struct VideoCaptureSample {
  std::vector<uint8_t> data;  // the sample's bytes as delivered
  REFERENCE_TIME start = 0;
  REFERENCE_TIME end = 0;
  bool timeValid = false;
  bool syncPoint = false;
  long arrivalMs = 0;  // ClockMs when the sink received it
};

class CSampleSinkPin;

class DSHOW_API CVideoCaptureClient {
 public:
  CVideoCaptureClient();
  ~CVideoCaptureClient();  // Close
  CVideoCaptureClient(const CVideoCaptureClient&) = delete;
  CVideoCaptureClient& operator=(const CVideoCaptureClient&) = delete;

  // Finds the device by exact name in the video input category, loads its module (dlopen), asks its
  // class factory for the filter and finds its output pin. S_OK, VFW_E_NOT_FOUND for an unknown
  // name, REGDB_E_CLASSNOTREG without a module path, E_FAIL when the module cannot be loaded.
  HRESULT Open(const std::wstring& deviceName);

  // The device's formats through IAMStreamConfig (GetNumberOfCapabilities, GetStreamCaps).
  HRESULT GetFormats(std::vector<VideoCaptureFormat>* formats);
  // IAMStreamConfig::SetFormat with the caps entry's media type at its minimum frame interval.
  HRESULT SetFormat(int index);
  // Connects the output pin to the sink: with `type` null the pin's own preferred types are tried in
  // order, else exactly that type. Allocates the sample buffers.
  HRESULT Connect(const AM_MEDIA_TYPE* type = nullptr);
  HRESULT Run();
  // When it returns the device's streaming thread has ended; queued samples are kept.
  HRESULT Stop();
  // The oldest queued sample, waiting up to `timeoutMs` for one; false on time-out or when closed.
  bool TakeSample(VideoCaptureSample* sample, DWORD timeoutMs);
  // Drops queued samples.
  void ClearSamples();
  // Stops, disconnects, releases the device and unloads its module when it allows. When it returns
  // no call into the device runs and none will follow. Harmless when not open.
  void Close();

  // The device's interfaces while open (no reference added), for callers that go beyond the above.
  IBaseFilter* Filter() const { return m_filter; }
  IPin* OutputPin() const { return m_output; }
  IAMStreamConfig* StreamConfig() const { return m_config; }
  // The connection's media type (valid after Connect).
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type);

 private:
  void* m_module = nullptr;
  HRESULT (*m_canUnloadNow)() = nullptr;
  IBaseFilter* m_filter = nullptr;
  IPin* m_output = nullptr;
  IAMStreamConfig* m_config = nullptr;
  CSampleSinkPin* m_sink = nullptr;
};
