// The capture library: a camera, a picture file or a Flash movie becomes a capture object that holds
// its newest picture and scales a rectangle of it into a caller's frame; plus the device lists.
//
// Threads: a capture object is created, opened, started, stopped, closed and deleted by one thread
// at a time (its owner); ReadFrame, the size queries and IsCapturing may run on another thread at the
// same time as those calls on the same object (the object locks its own picture). Different objects
// are independent. ICaptureCallback::OnEnd arrives on a thread of the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define CAPTURE_API __attribute__((visibility("default")))

namespace cap {

// The name the synthetic camera is listed and opened under (no real camera needed).
constexpr const wchar_t* kTestPatternCameraName = L"Test Pattern Camera";

// Events of a capture object; every operation does nothing by default.
class CAPTURE_API ICaptureCallback {
 public:
  virtual ~ICaptureCallback();
  // Reserved for frame and state reports; the library does not call them.
  virtual void OnFrame(const uint8_t* data, int length, int64_t stamp);
  virtual void OnError(int code, const char* text, int detail);
  virtual void OnStart(int kind);
  // A Flash movie has played all its rounds. Called on a library thread, never while the object's
  // own lock is held.
  virtual void OnEnd(int kind);
};

class CAPTURE_API Capture {
 public:
  virtual ~Capture();

  // 0 when the object is ready; otherwise an error code (1: the device is in use, 2: access refused,
  // 3 and up: other failures).
  virtual int Open() = 0;
  virtual bool IsOpened() = 0;
  // Stops and releases the device or file. Harmless when not open.
  virtual void Close() = 0;
  // True when pictures start to arrive.
  virtual bool Start() = 0;
  // When it returns, the object's producing thread (if any) has ended and no callback is running.
  virtual void Stop() = 0;
  virtual bool IsCapturing() = 0;
  // Given before Open; null removes it.
  virtual void SetCallback(ICaptureCallback* callback) = 0;
  virtual const wchar_t* GetDeviceName() = 0;
  // The picture in use, in source pixels (0 before one is known).
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual int GetFps() = 0;
  // A value that changes with every new picture; negative while there is none.
  virtual int64_t GetFrameStamp() = 0;

  // Scales the source rectangle (srcX, srcY, srcW, srcH) of the newest picture into the destination
  // rectangle of the caller's frameWidth x frameHeight frame and blends it there (the picture's alpha
  // is honoured). The frame is plane 0 only, pixel format BGR24 (FFmpeg's), rows bottom-up: dstY is
  // counted from the bottom row. A source rectangle of all zeros means the whole picture; a camera's
  // or picture's source rows are counted from its top row, a Flash movie's from its bottom row. Only
  // the part of the destination rectangle inside the frame is written. Never waits for a new picture
  // (the last one is drawn again). Returns the picture's stamp (>= 0), negative on failure (bad
  // arguments, no picture). `mode` is the caller's drawing mode, kept for the engine's reads.
  virtual int64_t ReadFrame(uint8_t* planes[4], int lineSizes[4], int pixelFormat, int frameWidth, int frameHeight,
                            int dstX, int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH,
                            int mode) = 0;

  // A play-source option; the library knows no keys yet, so options are kept and otherwise unused.
  virtual void SetOption(const char* key, const void* data, int length) = 0;
};

// A camera by its listed name; null for a name no camera has. The format is the one asked for (the
// closest one the device offers for a real device).
CAPTURE_API Capture* create_capture_camera(const wchar_t* name, int number, const wchar_t* format, int width,
                                           int height, int fps, const wchar_t* reserved, int reservedInt);
// A picture file (BMP, PNG, JPEG, GIF); a missing or unreadable file gives an object whose Open fails.
CAPTURE_API Capture* create_capture_image(const wchar_t* path);
// A Flash movie played `rounds` times (0 or less: without end), then OnEnd.
CAPTURE_API Capture* create_capture_flash(const wchar_t* path, int rounds);
// Closes and destroys; harmless for null. When it returns no callback of the object is running and
// none will follow.
CAPTURE_API void delete_capture(Capture* capture);

struct DeviceInfo {
  std::wstring name;
  std::wstring id;
  int32_t number = 0;
  int32_t flags = 0;
};

// The installed devices of one type: 0 video (the registered camera devices, then the test-pattern
// camera), 1 audio input.
class CAPTURE_API DeviceEnumerator {
 public:
  explicit DeviceEnumerator(int type);
  std::vector<DeviceInfo> get_devices(bool refresh);

 private:
  int type_;
};

}  // namespace cap
