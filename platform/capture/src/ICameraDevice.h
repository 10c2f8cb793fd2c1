// One camera backend as the capture object's worker thread drives it: open in a format, start,
// read pictures (as 32-bit BGRA, top row first), stop, close.
// Threads: every call on the worker thread of the owning capture object, one at a time.
#pragma once

#include <cstdint>
#include <vector>

// The scaler writes whole vector blocks, so a row whose width is no multiple of the block (540
// pixels, say) runs past its end: buffers it writes into keep this much spare after the picture.
constexpr size_t kScalerSlackBytes = 64;

// A decoded picture: width x height BGRA rows, top row first, no padding between rows.
struct CameraPicture {
  std::vector<uint8_t> bgra;
  int width = 0;
  int height = 0;
};

enum class CameraRead { Picture, Nothing, Lost };

class ICameraDevice {
 public:
  virtual ~ICameraDevice() = default;
  // 0, or the library's Open error code (capture.h).
  virtual int Open() = 0;
  // True when the device streams.
  virtual bool Start() = 0;
  // Waits up to timeoutMs for the next picture: Picture (out filled), Nothing (none yet), Lost (the
  // device is gone; no more pictures will come).
  virtual CameraRead Read(int timeoutMs, CameraPicture* out) = 0;
  virtual void Stop() = 0;
  // Releases the device; harmless when not open.
  virtual void Close() = 0;
  // The negotiated format (after Open).
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int Fps() const = 0;
  virtual int Format() const = 0;  // cap::CameraFormat
};
