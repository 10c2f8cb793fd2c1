// The phone (or game) stream pushed to the local RTMP server, as a source of the compositor: type 8
// (the phone camera, processed by the beauty pass) or 16 (the phone screen, shown as it comes), one
// at a time. It runs the server library on a thread of its own, pulls pictures on a frame thread at
// the engine's frame rate and sound on an audio thread every 5 ms into a PCM player channel.
//
// Threads: Start, Stop, StopCurrentStream and the setters on the user-interface thread; RenderTexture
// and GetFrame on the output thread; GetRawFrame, PutProcessedFrame, DecodeToTexture, GetCrop and the
// flags on the beauty thread. Locks: the frame lock before the video lock, the beauty lock innermost.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/base/CFrameBuffer.h"
#include "texelcore/IFBO.h"
#include "texelcore/IPBO.h"
#include "utils/CCriticalSectionLock.h"
#include "win32/base.h"

class IShadeworks;

class CRtmpServerInput {
 public:
  static constexpr int kStreamFrameBytes = 0x800000;
  static constexpr int kAudioBufferBytes = 16384;

  explicit CRtmpServerInput(HWND mainWindow);
  // Stops the frame thread, the audio thread and the server. When it returns no thread of this input
  // runs and no message of it will be posted.
  ~CRtmpServerInput();
  CRtmpServerInput(const CRtmpServerInput&) = delete;
  CRtmpServerInput& operator=(const CRtmpServerInput&) = delete;

  // False when the previous server run failed (the input is then stopped, and the next Start starts
  // afresh).
  bool Start(int type, bool usb);
  // When it returns, the server, frame and audio threads have ended and the port is -1.
  void Stop();
  void StopCurrentStream();
  void SetStreamType(int type) { m_streamType.store(type); }
  // out holds 256 bytes; left alone when the server failed.
  void GetServerAddress(char* out);
  int GetPort();
  bool IsActive(int type) { return m_streamType.load() == type && m_hasFrame.load(); }
  bool HasNewFrame() { return m_newFrame.load(); }

  HRESULT RenderTexture(unsigned texture, IPBO* uploadBuffer, IFBO* frameBuffer, SIZE* size, bool useProcessed);
  HRESULT GetFrame(CFrameBuffer* composed, const RECT* rect, bool useProcessed);
  void GetRawFrame(CFrameBuffer* out);
  void PutProcessedFrame(const CFrameBuffer* in);
  void DecodeToTexture(unsigned texture, IPBO* buffer, int* width, int* height, bool swapRedBlue);
  void GetCrop(int* width, int* height, int* slimLevel, int* rotation, int* orientation);

  void SetRect(const RECT* rect);
  void SetAudio(bool on) { m_audioOn.store(on); }
  void SetFps(int fps) { m_fps.store(fps < 1 ? 1 : fps); }
  void SetSlimLevel(int level) { m_slimLevel.store(level); }
  void SetRotation(int code) { m_rotation.store(code); }
  void SetOrientation(int value) { m_orientation.store(value); }
  void SetProcessed(bool processed) { m_processed.store(processed); }
  void SetBeautyProcessor(IShadeworks* processor);
  void SetCacheTime(int value);

  // Turns a top-down stream frame into a bottom-up 24-bit picture of dstW x dstH (crop, centre
  // slimming, rotation). Beauty thread only: it uses process-wide work buffers.
  void Convert(int srcW, int srcH, const uint8_t* src, int dstW, int dstH, uint8_t* dst);

 private:
  void ServerThreadProc();
  void VideoThreadProc();
  void AudioThreadProc();
  void StartAudioThread();
  void StopAudioThread();
  void StopVideoThread();
  // Portrait conversion with a slim level other than 100: across the columns (no rotation) or
  // along the rows (before a quarter turn). Beauty thread only, like Convert.
  static void SlimAcross(int srcW, int srcH, const uint8_t* src, int cw, int ch, int k, uint8_t* out, int ow, int oh,
                         int outStride);
  static void SlimAlong(int srcW, int srcH, const uint8_t* src, int cw, int ch, int k, uint8_t* out, int ow, int oh,
                        int outStride);

  HWND m_mainWindow;
  std::thread m_serverThread;
  std::atomic<bool> m_serverDone{false};
  std::atomic<bool> m_serverFailed{false};
  std::thread m_videoThread;
  std::atomic<bool> m_videoStop{false};
  std::thread m_audioThread;
  std::atomic<bool> m_audioStop{false};
  CCriticalSectionLock m_videoLock;
  CCriticalSectionLock m_frameLock;
  std::vector<uint8_t> m_streamFrame;  // guarded by m_videoLock
  std::vector<uint8_t> m_uploadFrame;  // guarded by m_frameLock
  std::vector<uint8_t> m_audioBuffer;  // guarded by m_audioLock
  CCriticalSectionLock m_audioLock;
  CFrameBuffer m_processedFrame;  // guarded by m_frameLock
  std::atomic<bool> m_newFrame{false};
  int32_t m_frameWidth = 0;  // guarded by m_videoLock
  int32_t m_frameHeight = 0;
  std::atomic<bool> m_hasFrame{false};
  char m_serverText[260] = {};
  int32_t m_port = -1;  // written by the server library: read through std::atomic_ref
  int32_t m_audioChannel = -1;
  std::atomic<int32_t> m_rectWidth{540};
  std::atomic<int32_t> m_rectHeight{960};
  std::atomic<bool> m_audioOn{true};
  std::atomic<int32_t> m_fps{15};
  std::atomic<int32_t> m_slimLevel{100};
  std::atomic<int32_t> m_rotation{0};
  std::atomic<int32_t> m_orientation{1};
  std::atomic<int32_t> m_streamType{0};
  std::atomic<bool> m_processed{false};
  bool m_usb = false;
  CCriticalSectionLock m_beautyLock;
  IShadeworks* m_beautyProcessor = nullptr;  // guarded by m_beautyLock
};
