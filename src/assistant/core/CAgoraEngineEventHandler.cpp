/*
 * Forwards engine callbacks to the assistant: each one reduces its event to a message id, with the
 * user id as payload where there is one, and hands it to CAssistant::PostSelfMessage. The channel
 * name, elapsed time, statistics and offline reason are dropped here, so the receiver learns who
 * left but not why.
 */
#include "core/CAgoraEngineEventHandler.h"

#include <cstdint>

#include "core/CAssistant.h"
#include "protocol/QueueMessages.h"

namespace {

void Post(int id, const void* data, int length) { CAssistant::GetInstance()->PostSelfMessage(id, data, length); }

// The payload is the id's 32 bits read as a signed integer: 4294967295 arrives as -1.
void PostUid(int id, agora::rtc::uid_t uid) {
  const int32_t value = static_cast<int32_t>(uid);
  Post(id, &value, sizeof(value));
}

}  // namespace

CAgoraEngineEventHandler* CAgoraEngineEventHandler::Instance() {
  static CAgoraEngineEventHandler handler;
  return &handler;
}

void CAgoraEngineEventHandler::onJoinChannelSuccess(const char*, agora::rtc::uid_t uid, int) {
  PostUid(MSG_MEETING_JOIN_SUCCESS, uid);
}

void CAgoraEngineEventHandler::onRejoinChannelSuccess(const char*, agora::rtc::uid_t uid, int) {
  PostUid(MSG_MEETING_REJOIN_SUCCESS, uid);
}

void CAgoraEngineEventHandler::onLeaveChannel(const agora::rtc::RtcStats&) {
  Post(MSG_MEETING_LEAVE_SUCCESS, nullptr, 0);
}

void CAgoraEngineEventHandler::onUserJoined(agora::rtc::uid_t uid, int) { PostUid(MSG_REMOTE_USER_JOIN, uid); }

void CAgoraEngineEventHandler::onUserOffline(agora::rtc::uid_t uid, agora::rtc::USER_OFFLINE_REASON_TYPE) {
  PostUid(MSG_REMOTE_USER_LEAVE, uid);
}
