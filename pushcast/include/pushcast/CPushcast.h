// The stream publisher: captures a camera and a microphone, blends a logo, a date and time line and
// an identification text into every picture, encodes H.264 and AAC and publishes them as FLV to an
// RTMP address. The caller constructs and destroys the object itself, starts it, polls its status
// and error code, and stops it. Nothing here posts messages or calls back into the caller.
//
// Threads: every public operation is called on the caller's thread (one thread at a time per
// object). The object runs its own threads while started: the streaming thread, the capturer's
// capture and decode threads, and the publisher's encoding and sending threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "pushcast/PushcastApi.h"
#include "win32/base.h"

// How the stream ended last; the caller reads it after the status returns to StatusStopped.
enum ErrorCode {
  ErrorNone = 0,
  ErrorOpenInput = 1,
  ErrorStreamInfo = 2,
  ErrorNoVideoStream = 3,
  ErrorNoAudioStream = 4,
  ErrorVideoDecoder = 5,
  ErrorAudioDecoder = 6,
  ErrorVideoSize = 7,
  ErrorOutputContext = 8,
  ErrorAddVideoStream = 9,
  ErrorAddAudioStream = 10,
  ErrorVideoEncoder = 11,
  ErrorAudioEncoder = 12,
  ErrorOpenUrl = 13,
  ErrorWriteHeader = 14,
  ErrorWriteFrame = 15,
  ErrorReadFrame = 16,
  ErrorNoVideoPackets = 17,
  ErrorNoAudioPackets = 18,
};

enum RunningStatus {
  StatusStopped = 0,
  StatusStarting = 1,
  StatusRunning = 2,
};

// The date and time line; every value outside 1 to 5 draws none.
enum TimeDispMode {
  TimeDispNone = 0,
  TimeDispSecond = 1,
  TimeDispMinute = 2,
  TimeDispHour = 3,
  TimeDispDate = 4,
  TimeDispDateClock = 5,
};

// Which of the three logos is blended; any other value blends logo 0.
enum LensfeedType {
  LensfeedCamera = 0,
  LensfeedMain = 1,
  LensfeedPartner = 2,
};

namespace pushcast {
class CWatermarkMaker;
class CCapturer;
class CPureStreamer;
class CWorkerThread;
}  // namespace pushcast

class PUSHCAST_API CPushcast {
 public:
  // Creates the three workers; starts no thread.
  CPushcast();
  // A copy would share the workers of its original and delete them twice.
  CPushcast(const CPushcast&) = delete;
  CPushcast& operator=(const CPushcast&) = delete;
  // Stops (see Stop), then deletes the workers.
  virtual ~CPushcast();

  // Starts publishing unless a stream runs (then nothing happens, not even a log line). Null
  // videoDevice, audioDevice, url, preset or fontName is refused with an ERROR line. Texts are
  // UTF-8. Device names must be names of the capture device lists; url must be an rtmp:// or
  // rtmps:// address. Whether publishing works shows later in GetStatus and GetLastErrorCode.
  void Start(const char* videoDevice, const char* audioDevice, const char* url, int fps, int gopSize, int width,
             int height, const char* preset, int videoBitrate, int audioBitrate, const char* logoPath0,
             const char* logoPath1, const char* logoPath2, int logoX, int logoY, const char* idText, int idTextX,
             int idTextY, TimeDispMode timeDispMode, int fontSize, const char* fontName, unsigned long textColor,
             unsigned long shadowColor, bool bold, bool italic, bool underline, int timeX, int timeY,
             LensfeedType lensfeedType, bool useHwEncoder);

  // Ends the stream. When Stop returns, every thread of this object has ended and been joined, the
  // status is StatusStopped and the last error ErrorNone. A thread that overruns 20 s is logged
  // and still waited for; a blocked network call is abandoned when the stop is requested.
  void Stop();

  // Plain reads; a value may be one step old.
  RunningStatus GetStatus();
  ErrorCode GetLastErrorCode();

  // Any state; the next blended picture uses it.
  void SetLensfeedType(LensfeedType type);

  // The name of the video encoder opened last ("libx264" for the software encoder); "" before the
  // first successful opening and after a failed one. Valid until the next call or destruction.
  const char* GetHwCodecName();

 protected:
  static DWORD ThreadStreaming(void* self);
  void StreamingProc();
  static void BlendWatermarksCB(void* ctx, unsigned char* frame, int width, int height, int stride);
  static void AppendVideoDataCB(void* ctx, const unsigned char* data, int width, int height, int stride, int64_t pts,
                                int timeBaseNum, int timeBaseDen);
  static void AppendAudioDataCB(void* ctx, const unsigned char** planes, int64_t pts, int timeBaseNum, int timeBaseDen,
                                int nbSamples, int sampleFormat, uint64_t channelLayout, int sampleRate);

 private:
  friend struct CPushcastProbe;  // tests reach the workers through it

  std::atomic<bool> m_stopRequest{false};
  std::atomic<int> m_status{StatusStopped};
  std::atomic<int> m_lastError{ErrorNone};
  int m_fps = 15;
  int m_width = 640;
  int m_height = 480;
  pushcast::CWatermarkMaker* m_watermark = nullptr;
  pushcast::CCapturer* m_capturer = nullptr;
  pushcast::CPureStreamer* m_publisher = nullptr;
  pushcast::CWorkerThread* m_streamingThread = nullptr;
  char m_encoderName[32] = {0};
};
