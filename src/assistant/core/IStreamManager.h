// The assistant's own picture and co-hosting: output format, layout, meeting members and the frame
// thread that writes the assistant's frame channel. One implementation, owned by the assistant core.
// Threads: the core calls every operation from its control thread; the implementation serialises
// its own state.
#pragma once

#include <cstdint>

#include "protocol/QueueMessages.h"

class IStreamManager {
 public:
  virtual ~IStreamManager() = default;

  virtual void SetPlaySourceOption(const PlaySourceOption* option) = 0;
  virtual void AddPlaySource(FlashOperationRecord record) = 0;
  virtual void RemovePlaySource(const char* key) = 0;
  virtual bool OpenCamera(const wchar_t* device) = 0;
  virtual void CloseCamera() = 0;
  virtual void SetOutputResolution(int width, int height, int fps) = 0;
  virtual void GetOutputResolution(int* width, int* height, int* fps) = 0;
  virtual void SetLayout(int layout, int users) = 0;
  virtual int GetLayout() = 0;
  // 0 stopped, 1 camera preview, 2 in a meeting.
  virtual int GetState() = 0;
  virtual bool CreateMeetingManager(int vendor, bool flag) = 0;
  virtual void JoinMeeting(const char* channel, uint32_t uid) = 0;
  virtual void LeaveMeeting() = 0;
  virtual bool IsInMeeting() = 0;
  virtual bool SetVideoProfile(int width, int height, int fps, int bitrateKbps) = 0;
  virtual bool SetAudioProfile(int channels, int bitrateKbps, int scenario) = 0;
  virtual void SetAudioDevice(const char* name) = 0;
  virtual void SetRemoteAudioVolume(uint32_t uid, int volume) = 0;
  virtual uint32_t SetLocalUid(uint32_t uid) = 0;
  virtual uint32_t GetLocalUid() = 0;
  virtual void AddRemoteUser(uint32_t uid) = 0;
  virtual void RemoveRemoteUser(uint32_t uid) = 0;
  virtual void SetMasterUser(uint32_t uid) = 0;
  virtual int GetMasterUserIndex() = 0;
  virtual int GetUserCount() = 0;
  virtual uint32_t GetUserAt(int index) = 0;
  virtual int GetDisplayUserCount() = 0;
  virtual void SetGuidance(bool on) = 0;
  virtual void SetGuidanceRect(const GuidanceRectRecord* record) = 0;
  virtual void SetUserRects(const UserRect* rects, int count) = 0;
};
