// The handlers of the web page's camera and co-hosting requests and of the meeting backends' events:
// they drive the stream manager, choose the co-host video profile, and map device names the web
// page sends onto the devices installed here.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "core/AssistantPaths.h"
#include "core/CArGiftManager.h"
#include "core/CAssistant.h"
#include "core/CGame.h"
#include "core/CPartner.h"
#include "core/IStreamManager.h"
#include "core/RequestRanges.h"
#include "log.h"
#include "protocol/LayoutCodes.h"
#include "utils/CameraJson.h"

namespace {

constexpr uint64_t kMaxMeetingMs = 43200000;  // 12 hours
constexpr int32_t kPlainRequest = 200;        // a join request without "half_screen"

// Co-host video profiles: width, height, video and audio kbit/s, indexed by quality x 2 + portrait.
struct VideoProfile {
  int32_t width, height, videoKbps, audioKbps;
};
// Each quality takes two neighbouring entries, landscape first: quality 3 is entry 6 (480x360 at
// 480 kbit/s) in landscape and entry 7 (360x640 at 600) in portrait. The table is not const
// because OnMeetingJoin rewrites the size of entry 3.
VideoProfile g_profiles[16] = {
    {240, 180, 120, 56}, {180, 320, 160, 56}, {320, 240, 200, 56},  {240, 424, 260, 56},
    {480, 360, 320, 56}, {360, 640, 400, 56}, {480, 360, 480, 56},  {360, 640, 600, 56},
    {640, 480, 560, 56}, {480, 848, 600, 56}, {640, 480, 740, 56},  {480, 848, 800, 56},
    {800, 600, 760, 56}, {540, 960, 800, 56}, {800, 600, 1000, 56}, {540, 960, 1100, 56},
};

// Copies the bytes out instead of casting the pointer, so alignment does not matter. The size
// comes from T, not from the message, so T must be trivially copyable and fit the payload area.
template <typename T>
T Payload(const QueueMessage* message) {
  T record;
  std::memcpy(&record, message->payload, sizeof(record));
  return record;
}

// strnlen stops at the end of the field, so text that fills it without a NUL is still read within
// bounds.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Lists the devices anew on each call; type is 0 for video and 1 for audio, and a null request
// counts as an empty one.
std::wstring CompatibleDeviceName(const char* requested, int type, const char* what) {
  const std::wstring wanted = Utf8ToWide(requested ? requested : "");
  const std::vector<cap::DeviceInfo> devices = cap::DeviceEnumerator(type).get_devices(false);
  // Equal names get a pass of their own before prefixes are tried. With "Cam" and "Cam 2"
  // installed in that order, a single pass would answer a request for "Cam 2" with "Cam".
  for (const cap::DeviceInfo& device : devices) {
    if (device.name == wanted) return device.name;
  }
  for (const cap::DeviceInfo& device : devices) {
    // An empty name would stand for every request.
    if (!device.name.empty() && device.name.size() <= wanted.size() &&
        wanted.compare(0, device.name.size(), device.name) == 0) {
      LOGW("%s device name : %s --> %s", what, WideToUtf8(wanted).c_str(), WideToUtf8(device.name).c_str());
      return device.name;
    }
  }
  // Nothing matched: the caller gets the requested text back and learns of a missing device only
  // when it uses the name.
  return wanted;
}

}  // namespace

std::wstring CAssistant::GetCompatibleVideoDeviceName(const char* requested) {
  return CompatibleDeviceName(requested, 0, "video");
}

std::wstring CAssistant::GetCompatibleAudioDeviceName(const char* requested) {
  return CompatibleDeviceName(requested, 1, "audio");
}

// Hands the device and format to the stream manager, then follows one of two paths: with the
// desktop application's camera, that program and the game are told the format; with another
// camera, face tracking is switched on for the assistant's own gifts.
void CAssistant::OnCameraOpen(const QueueMessage* message) {
  const CameraOpenRecord record = Payload<CameraOpenRecord>(message);
  // The route checked the format already, but any program of the user can write to the queue, and
  // the format reaches the desktop application, the game and the picture buffers.
  if (!CheckCameraRequest(record)) return;
  lastWebTick_ = Now();
  const std::wstring name = GetCompatibleVideoDeviceName(Text(record.device, sizeof(record.device)).c_str());
  const std::string shown = WideToUtf8(name);
  LOGT("open camera : %s %dx%d %d", shown.c_str(), record.width, record.height, record.fps);
  CPartner& partner = CPartner::GetInstance();
  // Set before the camera is opened and before IsPartnerCamera is asked below; the failure path
  // has to take it back.
  partner.SetCameraName(name.c_str());
  streamManager_->SetOutputResolution(record.width, record.height, record.fps);
  if (!streamManager_->OpenCamera(name.c_str())) {
    LOGE("failed to open camera '%s'", shown.c_str());
    // A camera that did not open is nobody's picture: gifts stay with the assistant.
    partner.SetCameraName(nullptr);
    return;
  }
  if (partner.IsPartnerCamera()) {
    // The assistant reads the desktop application's own picture: it tells that program the format.
    camera_json::Write(camera_json::Path(), {record.width, record.height, record.fps}, camera_json::Layout::kPrinted);
    LOGI("send CameraConfig to partner MSG_ASSISTANT_CAMERA_CONFIG");
    CameraConfigRecord config;
    config.reserved = 0;
    config.width = record.width;
    config.height = record.height;
    config.fps = record.fps;
    partner.PostMessage(MSG_ASSISTANT_CAMERA_CONFIG, &config, sizeof(config));
    partner.SetOutputFormat(record.width, record.height, record.fps);
    CGame::GetInstance()->SetCameraFormat(record.width, record.height, record.fps);
    CGame::GetInstance()->StartGameProcess();
  } else {
    CArGiftManager::GetInstance()->SetFaceTracking(true);
  }
}

void CAssistant::OnCameraClose(const QueueMessage*) {
  LOGT("close camera");
  lastWebTick_ = Now();
  streamManager_->CloseCamera();
  CPartner::GetInstance().SetCameraName(nullptr);
  CArGiftManager::GetInstance()->SetFaceTracking(false);
}

// Leaves a running meeting, creates the meeting manager, picks a video profile from quality,
// orientation and layout, then joins and notes start and duration.
void CAssistant::OnMeetingJoin(const QueueMessage* message) {
  const MeetingJoinRecord r = Payload<MeetingJoinRecord>(message);
  const std::wstring audio = GetCompatibleAudioDeviceName(Text(r.audio_device, sizeof(r.audio_device)).c_str());
  const std::string channel = Text(r.channel, sizeof(r.channel));
  const std::string audioText = WideToUtf8(audio);
  LOGT("join meeting");
  LOGI("meeting:Audio   :%s", audioText.c_str());
  LOGI("meeting:Channel :%s", channel.c_str());
  LOGI("meeting:UserId  :%d", r.uid);
  LOGI("meeting:Duration:%d s", r.duration);
  const char* layoutName = CoHostLayoutName(r.layout);
  LOGI("meeting:Layout  :%s", layoutName ? layoutName : "");
  LOGI("meeting:SplitNum:%d", r.user_num);
  LOGI("meeting:Volume  :%d", r.volume);
  LOGI("meeting:Quality :%d", r.quality);

  lastWebTick_ = Now();
  // A second join replaces the running meeting. The pause holds up the control thread, so no other
  // queue message is handled during it.
  if (streamManager_->IsInMeeting()) {
    streamManager_->LeaveMeeting();
    Sleep(100);
  }
  // Vendor 0 gets 270x480 in entry 3, others 240x424; the bitrate stays 260. Both branches are
  // written on each join because the table keeps the values of the previous one.
  g_profiles[3].width = r.vendor == 0 ? 270 : 240;
  g_profiles[3].height = r.vendor == 0 ? 480 : 424;
  // The flag is set by OnLoginRoomFailure and used up here, so one failure affects one join.
  streamManager_->CreateMeetingManager(r.vendor, reinitSdk_);
  reinitSdk_ = false;

  int w = 640, h = 480, fps = 15;
  streamManager_->GetOutputResolution(&w, &h, &fps);
  // A square output counts as landscape.
  const int portrait = w < h ? 1 : 0;
  // The table has eight qualities; the message may come from any local sender.
  const int quality = std::clamp(r.quality, 0, 7);
  if (quality != r.quality) LOGW("meeting quality %d out of range, %d used", r.quality, quality);
  // A copy, so the adjustments below do not pile up in the table from one meeting to the next.
  VideoProfile profile = g_profiles[quality * 2 + portrait];
  // Above 20 fps the bitrate grows by half: 480 becomes 720 kbit/s. A landscape half-screen
  // request then halves it to 360 and the width from 480 to 240, with the height unchanged.
  if (r.fps > 20) profile.videoKbps += profile.videoKbps / 2;
  if (r.half_screen != 0 && !portrait) {
    profile.videoKbps /= 2;
    profile.width /= 2;
  }
  // A plain request replaces size and video bitrate, so the quality, frame rate and half-screen
  // adjustments above have no effect on them; only the audio bitrate is kept from the profile.
  if (r.request_version == kPlainRequest) {
    VideoProfile chosen;
    if (r.layout == COHOST_LAYOUT_PIP) {
      chosen = g_profiles[portrait];
    } else if (!portrait && r.user_num > 2) {
      chosen = g_profiles[4];
    } else if (!portrait) {
      // Landscape with at most two users: 640x480 at 740 kbit/s becomes 320x480 at 370.
      chosen = g_profiles[10];
      chosen.width /= 2;
      chosen.videoKbps /= 2;
    } else {
      chosen = g_profiles[3];
    }
    profile.width = chosen.width;
    profile.height = chosen.height;
    profile.videoKbps = chosen.videoKbps;
  }

  // The id keeps its 32 bits in the cast: one logged above as -1 is passed on as 4294967295.
  streamManager_->SetLocalUid(static_cast<uint32_t>(r.uid));
  streamManager_->SetUserRects(r.users, std::clamp(r.user_count, 0, 4));
  streamManager_->SetLayout(r.layout, r.user_num);
  streamManager_->SetVideoProfile(profile.width, profile.height, r.fps, profile.videoKbps);
  streamManager_->SetAudioProfile(2, profile.audioKbps, 0);
  streamManager_->JoinMeeting(channel.c_str(), static_cast<uint32_t>(r.uid));
  streamManager_->SetAudioDevice(audioText.c_str());
  // A volume outside 0 to 100 is skipped, not clamped.
  if (r.volume >= 0 && r.volume <= 100) streamManager_->SetRemoteAudioVolume(0, r.volume);

  // 64-bit and held to 0..12 hours: neither a negative nor a huge duration lets a meeting run on.
  meetingDuration_ = static_cast<uint64_t>(std::clamp<int64_t>(int64_t{r.duration} * 1000, 0, kMaxMeetingMs));
  // Stamped after the join calls, so the pause and set-up above do not count towards the duration.
  meetingStartTick_ = Now();
  // The desktop application only hears of a meeting that was joined.
  if (streamManager_->IsInMeeting()) CPartner::GetInstance().PostMessage(MSG_MEETING_JOIN, nullptr, 0);
}

// Also drops the user rectangles, so those of this meeting do not carry over to the next.
void CAssistant::OnMeetingLeave(const QueueMessage*) {
  LOGT("leave meeting");
  lastWebTick_ = Now();
  streamManager_->LeaveMeeting();
  streamManager_->SetUserRects(nullptr, 0);
  CPartner::GetInstance().PostMessage(MSG_MEETING_LEAVE, nullptr, 0);
}

void CAssistant::OnVideoLayout(const QueueMessage* message) {
  // Layout first, then the number of users, the same pair that OnMeetingJoin passes.
  const auto payload = Payload<std::array<int32_t, 2>>(message);
  streamManager_->SetLayout(payload[0], payload[1]);
}

void CAssistant::OnVideoMaster(const QueueMessage* message) {
  const uint32_t uid = Payload<uint32_t>(message);
  LOGT("set master display user %d", static_cast<int>(uid));
  streamManager_->SetMasterUser(uid);
}

void CAssistant::OnAudioVolume(const QueueMessage* message) {
  // User id first, then volume.
  const auto payload = Payload<std::array<int32_t, 2>>(message);
  LOGT("set remote user %d volume to %d", payload[0], payload[1]);
  streamManager_->SetRemoteAudioVolume(static_cast<uint32_t>(payload[0]), payload[1]);
}

void CAssistant::OnVideoRect(const QueueMessage* message) {
  // The message carries a whole join record, but only the rectangles and their count are used; a
  // count of 9 is cut to 4 and a negative one becomes 0.
  const MeetingJoinRecord record = Payload<MeetingJoinRecord>(message);
  streamManager_->SetUserRects(record.users, std::clamp(record.user_count, 0, 4));
}

// Only logged: OnMeetingJoin has by then already stamped the start time.
void CAssistant::OnJoinChannelSuccess(const QueueMessage*) { LOGT("join meeting success"); }

void CAssistant::OnRejoinChannelSuccess(const QueueMessage*) { LOGT("rejoin meeting success"); }

void CAssistant::OnRemoteUserJoinMeeting(const QueueMessage* message) {
  const uint32_t uid = Payload<uint32_t>(message);
  LOGT("remote user '%d' join meeting", static_cast<int>(uid));
  streamManager_->AddRemoteUser(uid);
}

void CAssistant::OnRemoteUserLeaveMeeting(const QueueMessage* message) {
  const uint32_t uid = Payload<uint32_t>(message);
  LOGT("remote user '%d' leave meeting", static_cast<int>(uid));
  streamManager_->RemoveRemoteUser(uid);
}

void CAssistant::OnStartPublishing(const QueueMessage*) { LOGT("start publish"); }

// Leaves at once but does not rejoin: the flag waits until the next OnMeetingJoin hands it to
// CreateMeetingManager.
void CAssistant::OnLoginRoomFailure(const QueueMessage* message) {
  LOGW("login room failure. error code = %d", Payload<int32_t>(message));
  streamManager_->LeaveMeeting();
  LOGW("login room failed. maybe it's sdk's bug,uninit & init sdk again.");
  reinitSdk_ = true;
}
