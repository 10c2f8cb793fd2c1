// Turns the live-room SDK's room events into messages on the assistant's own queue and starts or
// stops playing the streams of the room. Its callbacks run on the SDK's threads and touch only the
// in-room flag, g_nUntaggedStreams and the SDK's play functions.
#pragma once

#include <atomic>

#include "zego/ZegoLiveRoom.h"

// The number of remote streams in the room whose extra-info text is empty (the assistant tags its
// own "windows"); it chooses the byte order of the pictures exchanged.
extern std::atomic<int> g_nUntaggedStreams;

class CZegoMeetingEventHandler : public ZEGO::LIVEROOM::IRoomCallback,
                                 public ZEGO::LIVEROOM::ILivePublisherCallback,
                                 public ZEGO::LIVEROOM::ILivePlayerCallback {
 public:
  bool InRoom() const { return inRoom_; }

  void OnLoginRoom(int errorCode, const char* roomId, const ZEGO::LIVEROOM::ZegoStreamInfo* streams,
                   unsigned int count) override;
  void OnLogoutRoom(int errorCode, const char* roomId) override;
  void OnKickOut(int reason, const char* roomId) override;
  void OnDisconnect(int errorCode, const char* roomId) override;
  void OnStreamUpdated(int type, ZEGO::LIVEROOM::ZegoStreamInfo* streams, unsigned int count,
                       const char* roomId) override;
  void OnStreamExtraInfoUpdated(ZEGO::LIVEROOM::ZegoStreamInfo* streams, unsigned int count,
                                const char* roomId) override;

  void OnPublishStateUpdate(int stateCode, const char* streamId,
                            const ZEGO::LIVEROOM::ZegoPublishingStreamInfo& info) override;
  void OnJoinLiveRequest(int seq, const char* fromUserId, const char* fromUserName, const char* roomId) override;
  void OnInviteJoinLiveResponse(int result, const char* fromUserId, const char* fromUserName, int seq) override;
  void OnEndJoinLive(int result, int seq, const char* roomId) override;

  void OnPlayStateUpdate(int stateCode, const char* streamId) override;
  void OnJoinLiveResponse(int result, const char* fromUserId, const char* fromUserName, int seq) override;
  void OnRecvEndJoinLiveCommand(const char* fromUserId, const char* fromUserName, const char* roomId) override;
  void OnInviteJoinLiveRequest(int seq, const char* fromUserId, const char* fromUserName, const char* roomId) override;

 private:
  std::atomic<bool> inRoom_{false};
};
