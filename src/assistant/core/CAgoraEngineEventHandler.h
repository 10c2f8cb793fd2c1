// Turns the Agora engine's meeting events into messages on the assistant's own queue. One instance
// for the life of the process; its callbacks run on the engine's threads and touch nothing else.
#pragma once

#include "agora/AgoraRtc.h"

class CAgoraEngineEventHandler : public agora::rtc::IRtcEngineEventHandler {
 public:
  static CAgoraEngineEventHandler* Instance();

  void onJoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int elapsed) override;
  void onRejoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int elapsed) override;
  void onLeaveChannel(const agora::rtc::RtcStats& stats) override;
  void onUserJoined(agora::rtc::uid_t uid, int elapsed) override;
  void onUserOffline(agora::rtc::uid_t uid, agora::rtc::USER_OFFLINE_REASON_TYPE reason) override;
};
