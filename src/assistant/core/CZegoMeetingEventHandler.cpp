/*
 * Reacts to what happens in the room on the SDK's threads and leaves the assistant's work to its
 * message queue. A successful login publishes the user's own stream, then announces and plays
 * those already there; later arrivals and departures come through OnStreamUpdated. Both paths keep
 * g_nUntaggedStreams, which the data manager reads for each picture, and the in-room flag tells
 * LeaveMeeting when a logout has been answered.
 */
#include "core/CZegoMeetingEventHandler.h"

#include <cstdint>
#include <cstdlib>

#include "core/CAssistant.h"
#include "log.h"
#include "protocol/QueueMessages.h"

using namespace ZEGO::LIVEROOM;

// Atomic because the callbacks change it while the data manager reads it on other threads, without
// a common lock.
std::atomic<int> g_nUntaggedStreams{0};

namespace {

void Post(int id, const void* data, int length) { CAssistant::GetInstance()->PostSelfMessage(id, data, length); }

// Passes the address of its own parameter, which is valid only until Post returns.
void PostInt(int id, int32_t value) { Post(id, &value, sizeof(value)); }

// A null pointer must reach neither a %s nor a std::string constructor.
const char* Text(const char* s) { return s ? s : ""; }

}  // namespace

void CZegoMeetingEventHandler::OnLoginRoom(int errorCode, const char* roomId, const ZegoStreamInfo* streams,
                                           unsigned int count) {
  if (!roomId || !*roomId) {
    LOGW("invalid parameters pszRoomID == NULL");
    return;
  }
  // A refused login carries its error code in the message; nothing is published or played.
  if (errorCode != 0) {
    PostInt(MSG_LOGIN_ROOM_FAILURE, errorCode);
    inRoom_ = true;
    return;
  }
  // Counting starts afresh for each room. Without this, streams still counted from the last room
  // would keep the byte order switched.
  g_nUntaggedStreams = 0;
  // Set ahead of StartPublishing, so that the stream carries its tag from the start; a peer
  // running this code counts a stream with empty text as untagged.
  SetPublishStreamExtraInfo("windows", 0);
  // Join set this id from the numeric uid, and it now becomes the stream id, which is why
  // receivers can turn a stream id back into a uid with atoi.
  const std::string self = Text(GetUserID());
  if (!StartPublishing(self.c_str(), self.c_str(), 0, nullptr)) {
    LOGE("failed.ZEGO::LIVEROOM::StartPublishing(%s,%s)", self.c_str(), self.c_str());
    return;
  }
  // A null list is skipped whatever count says. Of three streams with the texts "windows", "" and
  // "", two are counted.
  for (unsigned int i = 0; streams && i < count; ++i) {
    const ZegoStreamInfo& s = streams[i];
    if (!s.szExtraInfo[0]) ++g_nUntaggedStreams;
    LOGT("Add ExtraInfo.%s:%s", s.szUserId, s.szExtraInfo);
    PostInt(MSG_REMOTE_USER_JOIN, std::atoi(s.szStreamId));
    StartPlayingStream(s.szStreamId, nullptr, nullptr);
  }
  inRoom_ = true;
}

// The flag falls whether or not the logout succeeded, which ends the wait in LeaveMeeting. Only a
// success is posted; an error is just logged.
void CZegoMeetingEventHandler::OnLogoutRoom(int errorCode, const char* roomId) {
  if (errorCode == 0)
    Post(MSG_MEETING_LEAVE_SUCCESS, nullptr, 0);
  else
    LOGW("logout room '%s'. error code = %d", Text(roomId), errorCode);
  inRoom_ = false;
}

void CZegoMeetingEventHandler::OnKickOut(int reason, const char* roomId) {
  LOGT("'%s' be kicked out, reason = %d", Text(roomId), reason);
  StopPlayingStream(Text(roomId));
  // Put out of the room ourselves: the meeting is over, as after a disconnect (not a peer leaving).
  Post(MSG_MEETING_LEAVE, nullptr, 0);
}

// Posts MSG_MEETING_LEAVE, not the MSG_MEETING_LEAVE_SUCCESS of a confirmed logout, so the queue
// can tell a lost meeting from one left on request.
void CZegoMeetingEventHandler::OnDisconnect(int errorCode, const char* roomId) {
  LOGT("%s disconnect,error code = %d", Text(roomId), errorCode);
  StopPlayingStream(Text(roomId));
  Post(MSG_MEETING_LEAVE, nullptr, 0);
}

// Any type other than kStreamAdded is handled as a removal.
void CZegoMeetingEventHandler::OnStreamUpdated(int type, ZegoStreamInfo* streams, unsigned int count, const char*) {
  for (unsigned int i = 0; streams && i < count; ++i) {
    const ZegoStreamInfo& s = streams[i];
    const int uid = std::atoi(s.szStreamId);
    if (type == kStreamAdded) {
      if (!s.szExtraInfo[0]) ++g_nUntaggedStreams;
      LOGT("add ExtraInfo.%s:%s", s.szUserId, s.szExtraInfo);
      PostInt(MSG_REMOTE_USER_JOIN, uid);
      StartPlayingStream(s.szStreamId, nullptr, nullptr);
    } else {
      // Has to mirror the test made on adding, or the count drifts. When the last untagged stream
      // goes, it falls from 1 to 0 and the next picture is sent as RGBA again.
      if (!s.szExtraInfo[0]) --g_nUntaggedStreams;
      LOGT("del ExtraInfo.%s:%s", s.szUserId, s.szExtraInfo);
      StopPlayingStream(s.szStreamId);
      PostInt(MSG_REMOTE_USER_LEAVE, uid);
    }
  }
}

// This callback and those below only log: they post no message and change neither the count nor
// the in-room flag.
void CZegoMeetingEventHandler::OnStreamExtraInfoUpdated(ZegoStreamInfo*, unsigned int, const char* roomId) {
  LOGT("RoomID:%s stream extrainfo updated", Text(roomId));
}

void CZegoMeetingEventHandler::OnPublishStateUpdate(int stateCode, const char* streamId,
                                                    const ZegoPublishingStreamInfo&) {
  LOGT("StreamID:%s publish state update, stateCode = %d", Text(streamId), stateCode);
}

void CZegoMeetingEventHandler::OnJoinLiveRequest(int seq, const char* fromUserId, const char*, const char* roomId) {
  LOGT("user '%s' request join live(room) '%s', seq = %d", Text(fromUserId), Text(roomId), seq);
}

void CZegoMeetingEventHandler::OnInviteJoinLiveResponse(int result, const char* fromUserId, const char*, int) {
  LOGT("Response for user '%s' request join live, result = %d", Text(fromUserId), result);
}

void CZegoMeetingEventHandler::OnEndJoinLive(int result, int, const char* roomId) {
  LOGT("end of join live '%s', result = %d", Text(roomId), result);
}

void CZegoMeetingEventHandler::OnPlayStateUpdate(int stateCode, const char* streamId) {
  LOGT("uid='%s', play state update, stateCode = %d", Text(streamId), stateCode);
}

void CZegoMeetingEventHandler::OnJoinLiveResponse(int result, const char* fromUserId, const char*, int) {
  LOGT("user '%s' join live reponse, result=%d", Text(fromUserId), result);
}

void CZegoMeetingEventHandler::OnRecvEndJoinLiveCommand(const char* fromUserId, const char*, const char* roomId) {
  LOGT("recv command of 'end join live', room '%s', user '%s'", Text(roomId), Text(fromUserId));
}

void CZegoMeetingEventHandler::OnInviteJoinLiveRequest(int, const char* fromUserId, const char*, const char* roomId) {
  LOGT("invote of 'join live request', room '%s', user '%s'", Text(roomId), Text(fromUserId));
}
