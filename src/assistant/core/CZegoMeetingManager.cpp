/*
 * Drives the life of the live-room SDK and its meetings. The constructor sets the SDK's options,
 * creates the event handler and the data manager, and initialises the SDK; Join and LeaveMeeting
 * then only make requests, whose outcome arrives through the handler. The manager owns both
 * objects, and the SDK holds pointers to them, so they are deleted only after it has been shut
 * down.
 */
#include "core/CZegoMeetingManager.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/AssistantPaths.h"
#include "core/CAssistConfig.h"
#include "core/CCaptureRecordingDevices.h"
#include "core/CZegoMeetingDataManager.h"
#include "core/CZegoMeetingEventHandler.h"
#include "log.h"
#include "zego/ZegoLiveRoom.h"
#include "zego/ZegoStandin.h"

using namespace ZEGO;

CZegoMeetingManager::CZegoMeetingManager() {
  zego_standin_set_recording_devices(&CCaptureRecordingDevices::Instance());
  LIVEROOM::SetLogDir(assist::MeetingSdkLogFile("ZEGO", 259).c_str());
  LIVEROOM::SetUseTestEnv(false);
  LIVEROOM::SetBusinessType(2);
  // Must exist before InitMeetingSdk, which registers it for three kinds of callbacks.
  handler_ = new CZegoMeetingEventHandler();
  data_ = new CZegoMeetingDataManager();
  InitMeetingSdk(true);
}

CZegoMeetingManager::~CZegoMeetingManager() {
  // Leaving comes first because it still needs the running SDK and reads the handler's in-room
  // flag.
  LeaveMeeting();
  InitMeetingSdk(false);
  delete handler_;
  delete data_;
}

bool CZegoMeetingManager::InitMeetingSdk(bool init) {
  if (!init) return LIVEROOM::UnInitSDK();
  std::array<uint8_t, 32> sign = CAssistConfig::GetZegoAppSign();
  const bool ok = LIVEROOM::InitSDK(CAssistConfig::GetZegoAppId(), sign.data(), static_cast<int>(sign.size()));
  // The sign is needed only during InitSDK. This local copy is wiped before the result is tested,
  // so on failure as well.
  sign.fill(0);
  if (!ok) {
    LOGF("fail to init ZEGO SDK");
    return false;
  }
  // A refused registration is logged but doesn't make the initialisation fail.
  if (!LIVEROOM::SetRoomCallback(handler_)) LOGF("failed to SetRoomCallback");
  if (!LIVEROOM::SetLivePlayerCallback(handler_)) LOGF("failed to SetLivePlayerCallback");
  if (!LIVEROOM::SetLivePublisherCallback(handler_)) LOGF("failed to SetLivePublisherCallback");
  const char* version = LIVEROOM::GetSDKVersion();
  LOGI("zego sdk. ver:%s", version ? version : "");
  return true;
}

// True means only that the login was requested; OnLoginRoom reports the result. The user must be
// set first, since the handler publishes under that id: uid 1024 becomes "1024".
bool CZegoMeetingManager::Join(const char* channel, int uid) {
  const std::string id = std::to_string(uid);
  LIVEROOM::SetUser(id.c_str(), id.c_str());
  const bool ok = LIVEROOM::LoginRoom(channel, 1, "");
  if (!ok) LeaveMeeting();
  return ok;
}

void CZegoMeetingManager::LeaveMeeting() {
  LIVEROOM::StopPublishing(0, nullptr, 0);
  // Without an accepted logout there is no confirmation to wait for, so a failure returns at once.
  if (!LIVEROOM::LogoutRoom()) {
    LOGE("ZEGO::LIVEROOM::LogoutRoom. failed!");
    return;
  }
  // The confirmation clears the in-room flag; a service that never sends it costs 500 ms at most.
  for (int i = 0; i < 5 && handler_->InRoom(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void CZegoMeetingManager::SetAudioDevice(const char* name) {
  int count = 0;
  AV::DeviceInfo* list = LIVEROOM::GetAudioDeviceList(AV::AudioDevice_Input, count);
  if (!list) return;
  const char* wanted = name ? name : "";
  for (int i = 0; i < count; ++i) {
    // A part of the device name is enough, and the first match wins. A null or empty name matches
    // the first device and so changes nothing.
    if (!std::strstr(list[i].szDeviceName, wanted)) continue;
    // The first device is the one in use already.
    if (i > 0) {
      LIVEROOM::SetAudioDevice(AV::AudioDevice_Input, list[i].szDeviceId);
      LIVEROOM::SetAudioDeviceMode(1);
    }
    break;
  }
  // The match leaves the loop with break rather than return, so the list is freed in either case.
  LIVEROOM::FreeDeviceList(list);
}

void CZegoMeetingManager::SetRemoteAudioVolume(int uid, int volume) {
  const std::string id = std::to_string(uid);
  // For uid 0 the SDK gets a null stream id instead of "0".
  if (!LIVEROOM::SetPlayVolume(volume, uid == 0 ? nullptr : id.c_str()))
    LOGE("failed ZEGO::LIVEROOM::SetPlayVolume '%d' volume %d", uid, volume);
}

// The manager keeps ownership; the pointer is good only until its destructor runs.
IMeetingDataManager* CZegoMeetingManager::GetDataManager() { return data_; }
