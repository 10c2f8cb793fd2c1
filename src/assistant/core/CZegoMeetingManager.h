// The Zego co-hosting backend: a meeting is a live room. The assistant logs in as an anchor,
// publishes its composed picture (through the data manager's external capture) and plays every
// other stream in the room (through its external render). Control thread only; room events
// arrive through CZegoMeetingEventHandler.
#pragma once

#include "core/IMeetingManager.h"

class CZegoMeetingEventHandler;
class CZegoMeetingDataManager;

class CZegoMeetingManager : public IMeetingManager {
 public:
  CZegoMeetingManager();
  // Leaves, uninitialises the SDK, then deletes the handler and the data manager.
  ~CZegoMeetingManager() override;

  bool Join(const char* channel, int uid) override;
  // Waits up to 500 ms for the SDK to confirm the logout.
  void LeaveMeeting() override;
  void SetAudioDevice(const char* name) override;
  void SetRemoteAudioVolume(int uid, int volume) override;
  IMeetingDataManager* GetDataManager() override;

  bool InitMeetingSdk(bool init);

 private:
  CZegoMeetingEventHandler* handler_ = nullptr;
  CZegoMeetingDataManager* data_ = nullptr;
};
