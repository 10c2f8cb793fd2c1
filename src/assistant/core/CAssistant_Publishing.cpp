// The web page's publishing requests: the assistant's picture and sound go to an RTMP server through
// the normal or the 3D publisher, and the desktop application hears whether the 3D stream runs.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/CAssistConfig.h"
#include "core/CAssistant.h"
#include "core/CPartner.h"
#include "core/RequestRanges.h"
#include "log.h"
#include "pushcast/CPushcast.h"
#include "utils/utils.h"
#include "win32/base.h"

namespace {

constexpr DWORD kRestartPauseMs = 500;
constexpr DWORD kStopPauseMs = 200;
constexpr int kDefaultLogoX = 440;
constexpr int kDefaultLogoY = 30;

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The watermark's text size follows the picture width the page asks for.
int FontSizeFor(int width) {
  if (width == 640 || width == 540) return 7;
  if (width == 1280 || width == 1080) return 13;
  return 9;
}

std::string LogoPath(const char* name) { return Win32ExecutableDir() + "/Skin/img/" + name; }

}  // namespace

void CAssistant::OnPushStreamStart(const QueueMessage* message) {
  PushStreamRecord r;
  std::memcpy(&r, message->payload, sizeof(r));
  LOGT("stream.start");
  // The route checked these already, but any program of the user can write to the queue, and the
  // publisher sizes its pictures and buffers from them.
  if (!CheckPushStreamRequest(r)) return;
  // A publishing request is a sign of life of the page, as its camera and meeting requests are: a
  // stream asked for after a pause in the heartbeats must not be stopped at the next idle pass.
  lastWebTick_ = Now();
  const std::wstring video = GetCompatibleVideoDeviceName(Text(r.video_device, sizeof(r.video_device)).c_str());
  const std::wstring audio = GetCompatibleAudioDeviceName(Text(r.audio_device, sizeof(r.audio_device)).c_str());
  const std::string url = Text(r.url, sizeof(r.url));
  const std::string roomid = Text(r.roomid, sizeof(r.roomid));
  // The publishing address carries the stream key: the log gets its masked form only.
  LOGI("stream.StreamUrl:   %s", utils::mask_url(url.c_str()).c_str());
  LOGI("stream.RoomID:      %s", roomid.c_str());
  LOGI("stream.VideoBitrate:%d", r.video_bitrate);
  LOGI("stream.AudioBitrate:%d", r.audio_bitrate);
  LOGI("stream.LogoPos:    (%d,%d)", r.logo_x, r.logo_y);
  LOGI("stream.Is3DMode:    %d", r.is_3d);
  LOGI("stream.AudioDevice: %s", WideToUtf8(audio).c_str());
  LOGI("stream.VideoDevice: %s", WideToUtf8(video).c_str());
  LOGI("stream.VideoWidth:  %d", r.width);
  LOGI("stream.VideoHeight: %d", r.height);
  LOGI("stream.VideoFps:    %d", r.fps);
  LOGI("stream.Gpu:         %s", r.gpu ? "gpu" : "cpu");
  lock_.Lock();
  lastPush_ = r;
  lastPushAudioName_ = WideToUtf8(audio);
  lock_.Unlock();

  const int fontSize = FontSizeFor(r.width);
  const int x = r.logo_x != 0 ? std::clamp(r.logo_x, -kMaxLogoOffset, kMaxLogoOffset) : kDefaultLogoX;
  const int y = r.logo_y != 0 ? std::clamp(r.logo_y, -kMaxLogoOffset, kMaxLogoOffset) : kDefaultLogoY;
  const int gop = std::max(r.gop, kMinGop);
  if (gop != r.gop) LOGW("stream.gop %d out of range, %d used", r.gop, gop);

  CPushcast* publisher = publisher2D_;
  if (r.is_3d != 0) {
    const int32_t on = 1;
    CPartner::GetInstance().PostMessage(MSG_ASSISTANT_3D_STREAM, &on, sizeof(on));
    publisher = publisher3D_;
  }
  if (!publisher) return;
  const LensfeedType lensfeedType = CPartner::GetInstance().IsPartnerCamera() ? LensfeedMain : LensfeedCamera;

  if (publisher->GetStatus() != StatusStopped) {
    LOGW("stream is running, will stop and restart");
    publisher->Stop();
    Sleep(kRestartPauseMs);
  }

  const bool useHwEncoder = CAssistConfig::UseHwEncoder(r.gpu != 0);
  if (useHwEncoder) LOGI("create or modify 'assist.json', and set 'live':{'gpu':0} to disable gpu encoder");

  const std::string logo0 = LogoPath("logo.png"), logo1 = LogoPath("logo1.png"), logo2 = LogoPath("logo2.png");
  publisher->Start(WideToUtf8(video).c_str(), WideToUtf8(audio).c_str(), url.c_str(), r.fps, gop, r.width, r.height,
                   "veryfast", r.video_bitrate * 1000, r.audio_bitrate * 1000, logo0.c_str(), logo1.c_str(),
                   logo2.c_str(), x, y, roomid.c_str(), x + 5, y + 46, TimeDispDateClock, fontSize, "Arial", 0xFFFFFF,
                   0x282828, false, false, false, x + 1, y + 26, lensfeedType, useHwEncoder);
}

void CAssistant::OnPushStreamStop(const QueueMessage*) {
  LOGT("stream.stop");
  if (publisher3D_) publisher3D_->Stop();
  if (publisher2D_) publisher2D_->Stop();
  const int32_t off = 0;
  CPartner::GetInstance().PostMessage(MSG_ASSISTANT_3D_STREAM, &off, sizeof(off));
  Sleep(kStopPauseMs);
}
