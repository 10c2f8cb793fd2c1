// Opens one camera and one microphone from the device lists, reads their packets on a capture
// thread into a packet ring, decodes them on a decode thread, turns every picture into 24-bit BGR
// at the configured size and hands pictures and sound to its owner's callbacks. It reports its end
// only through its state and error code.
//
// Threads: Start, Stop and the setters on the owner's thread; the capture and decode threads are the
// capturer's own. The callbacks run on the decode thread (blend and video under the buffer lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "src/CCaptureInput.h"
#include "src/CCyclicPacketQueue.h"
#include "src/CLock.h"
#include "src/CWorkerThread.h"

struct SwsContext;

namespace pushcast {

using BlendCallback = void (*)(void* ctx, unsigned char* bgr, int width, int height, int stride);
using VideoCallback = void (*)(void* ctx, const unsigned char* bgr, int width, int height, int stride, int64_t pts,
                               int timeBaseNum, int timeBaseDen);
using AudioCallback = void (*)(void* ctx, const unsigned char** planes, int64_t pts, int timeBaseNum, int timeBaseDen,
                               int nbSamples, int sampleFormat, uint64_t channelLayout, int sampleRate);
// Whether the receiver of the pictures would take `pictures` more now without losing one it took.
using RoomCallback = bool (*)(void* ctx, int pictures);
// Whether the receiver takes pictures and sound at all yet.
using ReadyCallback = bool (*)(void* ctx);

class CCapturer {
 public:
  enum State { kStopped = 0, kStarting = 1, kCapturing = 2 };

  CCapturer();
  CCapturer(const CCapturer&) = delete;
  CCapturer& operator=(const CCapturer&) = delete;
  // Stops (joining both threads) and frees the buffers.
  virtual ~CCapturer();

  // Owner's thread, while stopped. The callbacks stay in force until replaced.
  void SetBlendCallback(BlendCallback cb, void* ctx);
  void SetVideoCallback(VideoCallback cb, void* ctx);
  void SetAudioCallback(AudioCallback cb, void* ctx);
  // Asked before a picture is decoded and converted: a picture the receiver has no room for is
  // not worked on (an intra-coded picture is not even decoded). Without it every picture goes out.
  void SetRoomCallback(RoomCallback cb, void* ctx);
  // Asked before a packet is taken for decoding: until the receiver is ready the packets wait in
  // the ring (a receiver that is still opening its output would drop what it is handed). Without
  // it packets are decoded as they come.
  void SetReadyCallback(ReadyCallback cb, void* ctx);

  // Pictures at each stage since the last Start: video packets read from the camera (of which
  // `dropped` found the ring full), pictures decoded, and pictures converted (and blended) and
  // handed to the video callback.
  struct Counts {
    uint64_t captured = 0;
    uint64_t dropped = 0;
    uint64_t decoded = 0;
    uint64_t converted = 0;
  };
  Counts GetCounts() const;

  // Does nothing unless stopped. Device names must be names of the device lists (UTF-8).
  void Start(const char* videoDevice, const char* audioDevice, int fps, int width, int height);
  // Asks both threads to stop and joins them. When Stop returns no callback is running and none
  // will follow until the next Start; the state is kStopped.
  void Stop();
  // The end of a stream on request: reading stops, every packet already read is still decoded and
  // handed on (within a bounded wait), then as Stop.
  void Finish();

  int GetState() const { return m_state.load(); }
  // Valid once the state is back at kStopped, until the next Start.
  int GetErrorCode() const { return m_error.load(); }

  // How long one stream may go without packets while the other delivers (or both are silent)
  // before capture ends; 10000 ms unless a test shortens it.
  void SetStallTimeoutMs(int ms) { m_stallTimeoutMs = ms; }

  // The centred window of a camera picture that has the output's height-to-width ratio: crop
  // amounts in pixels, multiples of 8.
  static void ComputeCrop(int cameraWidth, int cameraHeight, int outputWidth, int outputHeight, int* cropWidth,
                          int* cropHeight);

 private:
  static DWORD ThreadCapturing(void* self);
  static DWORD ThreadDecoding(void* self);
  static int InterruptCallback(void* self);
  int InitInputStream();
  int OpenInputs(const CaptureDevice& video, const CaptureDevice& audio, const char* size);
  int CapturingProc();
  void DecodingProc();
  void CloseInput();
  // Converts `frame` into the output buffer (the buffer lock is held). False when it cannot.
  bool ConvertToOutput(const AVFrame* frame);
  void SizeBuffer(std::unique_ptr<unsigned char[]>* buffer, size_t* size, size_t wanted);
  void FreeBuffers();
  void DeliverVideo(AVFrame* frame, int64_t startUs);
  // Pictures each camera picture becomes (two for a camera much slower than the output rate).
  int PicturesPerFrame() const;
  bool ReceiverHasRoom() const;
  void DeliverAudio(AVFrame* frame, int64_t startUs, bool* layoutKnown, uint64_t* layout);

  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_finish{false};  // reading ends, decoding empties the ring first
  std::atomic<int> m_state{kStopped};
  std::atomic<int> m_error{0};
  std::atomic<int> m_stallTimeoutMs{10000};

  // Configuration, written by Start before the threads run.
  char m_videoDevice[1024] = {0};
  char m_audioDevice[1024] = {0};
  int m_fps = 15;
  int m_width = 640;
  int m_height = 480;

  // Owned by the capture thread while it runs; the decode thread reads the decoders, streams and
  // indexes only between the capture loop's start (state kCapturing) and the capture thread's end,
  // and ends before they are freed (it stops when the state falls back to kStopped).
  CCaptureInput m_videoInput;
  CCaptureInput m_audioInput;
  AVCodecContext* m_videoDecoder = nullptr;
  AVCodecContext* m_audioDecoder = nullptr;
  AVStream* m_videoStream = nullptr;
  AVStream* m_audioStream = nullptr;
  int m_videoIndex = -1;
  int m_audioIndex = -1;
  // The capture thread frees the decoders only after the decode thread has left its loop.
  std::atomic<bool> m_decodeStop{false};
  CEndLatch m_decodeEnd;
  // A packet put into the ring, or the end of capture: wakes the decode thread.
  CWakeup m_decodeWake;

  CLock m_bufferLock;  // both buffers, the converters and the blend and video callbacks
  std::unique_ptr<unsigned char[]> m_cameraBuffer;
  size_t m_cameraBufferSize = 0;
  std::unique_ptr<unsigned char[]> m_outputBuffer;
  size_t m_outputBufferSize = 0;
  SwsContext* m_toBgr = nullptr;
  SwsContext* m_scaler = nullptr;

  CWorkerThread m_captureThread;
  CWorkerThread m_decodeThread;
  CCyclicPacketQueue m_packets;

  BlendCallback m_blend = nullptr;
  void* m_blendCtx = nullptr;
  VideoCallback m_video = nullptr;
  void* m_videoCtx = nullptr;
  AudioCallback m_audio = nullptr;
  void* m_audioCtx = nullptr;
  RoomCallback m_room = nullptr;
  void* m_roomCtx = nullptr;
  ReadyCallback m_ready = nullptr;
  void* m_readyCtx = nullptr;

  std::atomic<uint64_t> m_captured{0};   // capture thread
  std::atomic<uint64_t> m_dropped{0};    // capture thread
  std::atomic<uint64_t> m_decoded{0};    // decode thread
  std::atomic<uint64_t> m_converted{0};  // decode thread
};

}  // namespace pushcast
