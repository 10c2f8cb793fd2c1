// One opened capture device (or generated source) read without blocking. Packets come out with
// their times on one clock shared by every input: microseconds of the boot clock, anchored at the
// input's first packet and following the device's own times after it, so that a camera and a
// microphone opened as two inputs stay in step. A registered camera device is read through the
// device client: its bottom-up RGB samples come out as top-down raw BGR24 packets of one stream.
//
// Threads: Open, Read and Close on the capture thread; the interrupt callback may fire inside them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "src/CDeviceCatalog.h"

class CVideoCaptureClient;

namespace pushcast {

class CCaptureInput {
 public:
  static constexpr AVRational kTimeBase = {1, 1000000};

  CCaptureInput();
  CCaptureInput(const CCaptureInput&) = delete;
  CCaptureInput& operator=(const CCaptureInput&) = delete;
  ~CCaptureInput();

  // Opens `device`. videoSize ("WxH") and fps are the option set: passed as "video_size" and
  // "framerate" to a camera, built into a generated video source; null videoSize opens without
  // options. Returns 0 or an FFmpeg error code. The interrupt callback aborts blocking calls.
  int Open(const CaptureDevice& device, const char* videoSize, int fps, AVIOInterruptCB interrupt);
  // Reads stream information; 0 or an FFmpeg error code.
  int FindStreamInfo();
  // 0 with a packet (times in kTimeBase), AVERROR(EAGAIN) when none is ready now, another negative
  // code when reading failed.
  int Read(AVPacket* packet);
  void Close();

  AVFormatContext* Context() const { return m_context; }

 private:
  void Restamp(AVPacket* packet);
  int OpenCameraDevice(const CaptureDevice& device, const char* videoSize, int fps);
  int ReadCameraDevice(AVPacket* packet);

  // A registered camera device: its client, and the negotiated picture size.
  std::unique_ptr<CVideoCaptureClient> m_client;
  int m_clientWidth = 0;
  int m_clientHeight = 0;

  AVFormatContext* m_context = nullptr;
  bool m_generated = false;
  // Timeline anchoring, per stream: the first packet's own time and the clock at its arrival.
  static constexpr int kMaxStreams = 8;
  int64_t m_firstTime[kMaxStreams] = {};
  int64_t m_anchorUs[kMaxStreams] = {};
  bool m_anchored[kMaxStreams] = {};
  // A generated source: its time 0 on the clock.
  bool m_generatedAnchored = false;
  int64_t m_generatedAnchorUs = 0;
  // The packet read last and not handed out yet (a generated source's packet that is not due).
  AVPacket* m_pending = nullptr;
  bool m_hasPending = false;
};

// Microseconds of the boot clock.
int64_t BootClockUs();

}  // namespace pushcast
