/*
 * Runs a co-hosting session on the shared engine. The constructor sets up the wrapper, the log
 * file and a first video profile; Join then configures the engine, enters the channel, selects the
 * microphone and, last, attaches the data manager as frame observer. LeaveMeeting undoes this and
 * also cleans up after a failed Join, so it may run without a joined channel.
 */
#include "core/CAgoraMeetingManager.h"

#include <cstdio>

#include "core/AssistantPaths.h"
#include "core/CAgoraMeetingDataManager.h"
#include "core/CAgoraObject.h"
#include "log.h"

CAgoraMeetingManager::CAgoraMeetingManager() {
  object_ = CAgoraObject::GetAgoraObject();
  data_ = new CAgoraMeetingDataManager();
  const std::string path = assist::MeetingSdkLogFile("AGORALOG", 260);
  if (agora::rtc::IRtcEngine* engine = CAgoraObject::GetEngine()) {
    if (agora::rtc::IRtcEngineParameter* params = object_->GetParameters())
      params->setString("rtc.log_file", path.c_str());
    engine->setVideoProfile(40, false);
  }
}

// LeaveMeeting goes first because it calls GetEngine, which would create a new engine if the old
// one were already released. The data manager is deleted last, once the engine that used it as
// observer has been released.
CAgoraMeetingManager::~CAgoraMeetingManager() {
  LeaveMeeting();
  CAgoraObject::DestroyAgoraObject();
  object_ = nullptr;
  delete data_;
}

void CAgoraMeetingManager::RegisterObserver(bool on) {
  agora::rtc::IRtcEngine* engine = CAgoraObject::GetEngine();
  void* p = nullptr;
  if (!engine || engine->queryInterface(agora::rtc::AGORA_IID_MEDIA_ENGINE, &p) != 0 || !p) return;
  auto* media = static_cast<agora::media::IMediaEngine*>(p);
  media->registerVideoFrameObserver(on ? data_ : nullptr);
  media->release();
}

bool CAgoraMeetingManager::Join(const char* channel, int uid) {
  if (!object_) return false;
  agora::rtc::IRtcEngine* engine = CAgoraObject::GetEngine();
  bool ok = engine && engine->setChannelProfile(1) == 0;
  if (ok) {
    ok = engine->enableVideo() == 0;
    if (ok) object_->videoEnabled = true;
  }
  ok = ok && engine->setClientRole(1) == 0 &&
       engine->joinChannel(nullptr, channel, nullptr, static_cast<agora::rtc::uid_t>(uid)) == 0;
  if (ok) {
    object_->channel = std::string(channel ? channel : "").substr(0, 255);
    agora::rtc::IRtcEngineParameter* params = object_->GetParameters();
    // The stored name compares equal and keeps the device chosen for it; only a first join, with
    // no name stored, selects (device 0).
    const std::string stored = object_->DeviceName();
    ok = params && params->setParameters("{\"che.video.local.camera_index\":1024}") == 0 &&
         object_->SelectRecordingDevice(stored.c_str());
  }
  if (!ok) {
    LeaveMeeting();
    return false;
  }
  RegisterObserver(true);
  return true;
}

void CAgoraMeetingManager::LeaveMeeting() {
  if (object_) {
    // Drops only the enumerated list; the chosen device name stays stored for the next Join.
    object_->ReleaseDeviceList();
    if (agora::rtc::IRtcEngine* engine = CAgoraObject::GetEngine()) {
      engine->stopPreview();
      if (engine->leaveChannel() != 0) LOGE("failed to LeaveChannel()");
    }
  }
  RegisterObserver(false);
}

void CAgoraMeetingManager::SetAudioDevice(const char* name) {
  if (object_) object_->SelectRecordingDevice(name);
}

// User id 0 stands for everyone: a positive volume unmutes all peers and sets the application
// volume, while zero or less mutes them. Another id changes that user's volume alone.
void CAgoraMeetingManager::SetRemoteAudioVolume(int uid, int volume) {
  if (!object_) return;
  agora::rtc::IRtcEngineParameter* params = object_->GetParameters();
  if (uid != 0) {
    char text[1024];
    std::snprintf(text, sizeof(text), "{\"che.audio.playout.uid.volume\": {\"uid\":%d,\"volume\":%d}}", uid, volume);
    if (!params || params->setParameters(text) != 0) LOGE("failed set remote user volume");
    return;
  }
  if (volume > 0) {
    if (!params || params->setBool("rtc.audio.mute_peers", false) != 0) LOGE("failed MuteAllRemoteAudio(false)");
    // The application volume is set through the device list, so it is skipped when there is none.
    // Percent is scaled to 255 and truncated: 50 gives 127.5, sent as 127.
    if (object_->DeviceList())
      object_->DeviceList()->setApplicationVolume(static_cast<unsigned>(static_cast<float>(volume) * 255.0f / 100.0f));
    return;
  }
  if (!params || params->setBool("rtc.audio.mute_peers", true) != 0) LOGE("failed MuteAllRemoteAudio(true)");
}

IMeetingDataManager* CAgoraMeetingManager::GetDataManager() { return data_; }
