/*
 * Joins a capturer, a watermark maker and a publisher into one live stream. Start passes on the
 * settings, starts both workers and then a streaming thread, which prepares the bitmaps, polls the
 * workers, keeps the clock text current and shuts both down at the end. Picture and sound data
 * bypasses that thread: the capturer calls back into the functions at the end, which blend the
 * watermarks into a frame or hand data to the publisher. The threads share the status, the last
 * error and the stop request. A new stream is accepted only in StatusStopped.
 */
#include "pushcast/CPushcast.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "log.h"
#include "src/CCapturer.h"
#include "src/CPureStreamer.h"
#include "src/CWatermarkMaker.h"
#include "src/CWorkerThread.h"
#include "utils/utils.h"

namespace {

constexpr DWORD kStreamingWaitMs = 10000;
constexpr DWORD kLoopSleepMs = 5;
// Said when the wait passes its time-out; the wait goes on, as no thread is ended by force.
constexpr char kStreamingOverrun[] = "streaming thread doesn't end normally, still waiting for it to end";

// The capturer works on a picture only when the publisher's picture queue would keep it.
bool PublisherHasRoom(void* publisher, int pictures) {
  // The context here is the publisher itself, not the CPushcast object that the blend, video and
  // audio callbacks receive, so the registration and this cast must change together.
  return static_cast<pushcast::CPureStreamer*>(publisher)->HasRoomForPictures(pictures);
}

// The capturer hands on nothing before the publisher's output is open.
bool PublisherReady(void* publisher) { return static_cast<pushcast::CPureStreamer*>(publisher)->IsRunning(); }

}  // namespace

CPushcast::CPushcast()
    : m_watermark(new pushcast::CWatermarkMaker),
      m_capturer(new pushcast::CCapturer),
      m_publisher(new pushcast::CPureStreamer),
      m_streamingThread(new pushcast::CWorkerThread) {
  m_capturer->SetBlendCallback(&CPushcast::BlendWatermarksCB, this);
  m_capturer->SetVideoCallback(&CPushcast::AppendVideoDataCB, this);
  m_capturer->SetAudioCallback(&CPushcast::AppendAudioDataCB, this);
  m_capturer->SetRoomCallback(&PublisherHasRoom, m_publisher);
  m_capturer->SetReadyCallback(&PublisherReady, m_publisher);
  LOGT("Live streamer constructed");
}

CPushcast::~CPushcast() {
  // Stop has to come first: the streaming thread uses the watermark maker, the capturer and the
  // publisher until it is joined.
  Stop();
  delete m_publisher;
  delete m_capturer;
  delete m_watermark;
  delete m_streamingThread;
  LOGT("Live streamer destructed");
}

void CPushcast::Start(const char* videoDevice, const char* audioDevice, const char* url, int fps, int gopSize,
                      int width, int height, const char* preset, int videoBitrate, int audioBitrate,
                      const char* logoPath0, const char* logoPath1, const char* logoPath2, int logoX, int logoY,
                      const char* idText, int idTextX, int idTextY, TimeDispMode timeDispMode, int fontSize,
                      const char* fontName, unsigned long textColor, unsigned long shadowColor, bool bold, bool italic,
                      bool underline, int timeX, int timeY, LensfeedType lensfeedType, bool useHwEncoder) {
  // A call while a stream is starting or running is ignored and leaves its settings untouched.
  if (m_status.load() != StatusStopped) return;
  // The logo paths and the ID text are not checked, because null is allowed for them and becomes
  // an empty string below.
  if (!videoDevice || !audioDevice || !url || !preset || !fontName) {
    LOGE("Invalid parameters (Null pointer); ");
    return;
  }
  m_status = StatusStarting;
  m_lastError = ErrorNone;
  m_fps = fps;
  m_width = width;
  m_height = height;

  // The logos follow the output width: 960 wide pictures (720 for portrait ones) show them 1:1.
  m_watermark->SetScale(width > height ? static_cast<float>(width) / 960.0f : static_cast<float>(width) / 720.0f);
  // With the scale set above, a 1920 x 1080 output gives 1920 / 960 = 2.0 and a 1080 x 1920 one
  // gives 1080 / 720 = 1.5.
  const char* logos[3] = {logoPath0, logoPath1, logoPath2};
  for (int i = 0; i < 3; ++i) {
    // Zero-filled, so a null logo path reaches the watermark maker as an empty one, for which no
    // logo is loaded.
    wchar_t path[260] = {0};
    if (logos[i]) utils::utf8_to_wide(logos[i], path, 260);
    m_watermark->SetLogoPath(i, path);
  }
  wchar_t text[512] = {0};
  if (idText) utils::utf8_to_wide(idText, text, 512);
  m_watermark->SetIdText(text);
  wchar_t face[32] = {0};
  utils::utf8_to_wide(fontName, face, 32);
  m_watermark->SetFontName(face);
  m_watermark->SetLogoPosition(logoX, logoY);
  m_watermark->SetTextPosition(idTextX, idTextY);
  // A mode outside the known range turns the time display off instead of being passed on.
  m_watermark->SetTimeDispMode(timeDispMode >= TimeDispSecond && timeDispMode <= TimeDispDateClock ? timeDispMode
                                                                                                   : TimeDispNone);
  m_watermark->SetTimePosition(timeX, timeY);
  m_watermark->SetFontSize(fontSize);
  m_watermark->SetTextColor(static_cast<COLORREF>(textColor));
  m_watermark->SetShadowColor(static_cast<COLORREF>(shadowColor));
  m_watermark->SetStyle(bold, italic, underline);
  m_watermark->SetLensfeedType(lensfeedType);

  // The watermark settings are complete by now, as the streaming thread started below loads the
  // logos and renders the ID text from them. The capturer may start before the publisher because
  // the ready callback holds its data back.
  m_capturer->Start(videoDevice, audioDevice, fps, width, height);
  m_publisher->SetUseHwEncoder(useHwEncoder);
  m_publisher->Start(url, fps, gopSize, width, height, preset, videoBitrate, audioBitrate);

  // A streaming thread of an earlier stream: an overrun is logged, and the thread is still joined.
  m_streamingThread->JoinWarning(kStreamingWaitMs, kStreamingOverrun);
  // Cleared before the new thread starts, since a request left set would end its loop on the first
  // test.
  m_stopRequest = false;
  if (!m_streamingThread->Start(&CPushcast::ThreadStreaming, this)) {
    LOGE("Couldn't start the streaming thread");
    // Both workers were started above and no streaming thread exists to stop them, so it is done
    // here.
    m_publisher->Stop();
    m_capturer->Stop();
    m_status = StatusStopped;
  }
}

// Returns only once the streaming thread has ended, which includes publishing what was already
// captured. The request is cleared after the join, so the loop can't miss it.
void CPushcast::Stop() {
  m_stopRequest = true;
  // Two waits of 10 s before the overrun is logged; the thread is never ended by force: the
  // workers' stop flags and network interrupts end it.
  m_streamingThread->JoinWarning(2 * kStreamingWaitMs, kStreamingOverrun);
  m_status = StatusStopped;
  // The error of the ended stream is lost here, so a caller who wants it has to read it before
  // calling Stop.
  m_lastError = ErrorNone;
  m_stopRequest = false;
}

RunningStatus CPushcast::GetStatus() { return static_cast<RunningStatus>(m_status.load()); }

ErrorCode CPushcast::GetLastErrorCode() { return static_cast<ErrorCode>(m_lastError.load()); }

// May be called during a stream: the type is read anew for each blended frame, so the next frame
// shows the other logo.
void CPushcast::SetLensfeedType(LensfeedType type) { m_watermark->SetLensfeedType(type); }

// The returned text lives in a member buffer: the next call overwrites it, and it ends with this
// object. A longer name is cut to fit.
const char* CPushcast::GetHwCodecName() {
  memset(m_encoderName, 0, sizeof(m_encoderName));
  const std::string name = m_publisher->GetEncoderName();
  snprintf(m_encoderName, sizeof(m_encoderName), "%s", name.c_str());
  return m_encoderName;
}

DWORD CPushcast::ThreadStreaming(void* self) {
  auto* pushcast = static_cast<CPushcast*>(self);
  if (!pushcast) return 0;
  pushcast::NameCurrentThread("pc-stream");
  // Decoding and text rendering happen on this thread, so Start doesn't wait for them.
  for (int i = 0; i < 3; ++i) pushcast->m_watermark->LoadLogo(i);
  pushcast->m_watermark->MakeIdTextBitmap();
  LOGI("Logo data and ID data prepared");
  pushcast->StreamingProc();
  // Set after StreamingProc has stopped both workers, because this status lets the next Start
  // reconfigure and restart them.
  pushcast->m_status = StatusStopped;
  return 0;
}

void CPushcast::StreamingProc() {
  if (!m_capturer) {
    m_lastError = ErrorOpenInput;
    return;
  }
  if (!m_publisher) {
    m_lastError = ErrorOutputContext;
    return;
  }
  m_status = StatusRunning;
  LOGI("Start streaming loop");
  bool workerEnded = false;
  // Ends in one of three ways: a stop request, the capturer stopping or the publisher stopping.
  // Only the last two record an error code, and they also skip the draining below.
  while (!m_stopRequest) {
    if (m_capturer->GetState() == pushcast::CCapturer::kStopped) {
      m_capturer->Stop();
      m_lastError = m_capturer->GetErrorCode();
      workerEnded = true;
      break;
    }
    if (m_publisher->GetState() == pushcast::CPureStreamer::kStopped) {
      m_lastError = m_publisher->GetErrorCode();
      workerEnded = true;
      break;
    }
    // Called on every pass, about every 5 ms, but it redraws only when a displayed time field has
    // changed.
    m_watermark->RefreshTime();
    Sleep(kLoopSleepMs);
  }
  if (!workerEnded) {
    // Ended on request: what was captured is still published, the capture ending first so that the
    // publisher gets all of it.
    m_capturer->Finish();
    m_publisher->Finish();
  }
  m_publisher->Stop();
  m_capturer->Stop();
  LOGI("End streaming loop");
}

// Changes the capturer's frame in place; the watermark maker writes 3 bytes a pixel, in blue,
// green, red order.
void CPushcast::BlendWatermarksCB(void* ctx, unsigned char* frame, int width, int height, int stride) {
  if (!ctx) return;
  static_cast<CPushcast*>(ctx)->m_watermark->BlendWatermarks(frame, width, height, stride);
}

void CPushcast::AppendVideoDataCB(void* ctx, const unsigned char* data, int width, int height, int stride, int64_t pts,
                                  int timeBaseNum, int timeBaseDen) {
  if (!ctx) return;
  static_cast<CPushcast*>(ctx)->m_publisher->AppendVideoData(data, width, height, stride, pts, timeBaseNum,
                                                             timeBaseDen);
}

// The time base follows the timestamp in the callback but comes last in the publisher's call, so
// the arguments are reordered here.
void CPushcast::AppendAudioDataCB(void* ctx, const unsigned char** planes, int64_t pts, int timeBaseNum,
                                  int timeBaseDen, int nbSamples, int sampleFormat, uint64_t channelLayout,
                                  int sampleRate) {
  if (!ctx) return;
  static_cast<CPushcast*>(ctx)->m_publisher->AppendAudioData(planes, pts, nbSamples, sampleFormat, channelLayout,
                                                             sampleRate, timeBaseNum, timeBaseDen);
}
