// The Agora co-hosting backend: joins a live channel as a broadcaster, sends the assistant's own
// composed picture through its data manager, selects the microphone by name and sets remote
// volumes. Control thread only; meeting events arrive through CAgoraEngineEventHandler.
#pragma once

#include "core/IMeetingManager.h"

class CAgoraObject;
class CAgoraMeetingDataManager;

class CAgoraMeetingManager : public IMeetingManager {
 public:
  CAgoraMeetingManager();
  // Leaves, releases the engine and the wrapper, then deletes the data manager.
  ~CAgoraMeetingManager() override;

  bool Join(const char* channel, int uid) override;
  void LeaveMeeting() override;
  void SetAudioDevice(const char* name) override;
  void SetRemoteAudioVolume(int uid, int volume) override;
  IMeetingDataManager* GetDataManager() override;

 private:
  void RegisterObserver(bool on);

  CAgoraObject* object_ = nullptr;
  CAgoraMeetingDataManager* data_ = nullptr;
};
