// The two interfaces a co-hosting backend offers the stream manager. IMeetingManager is the meeting
// itself (join, leave, microphone, remote volume); IMeetingDataManager the pictures (video and
// audio profile, the local picture to send, the newest picture of each remote user). Pictures are
// 24-bit BGR rows stored bottom-up, each row padded to 4 bytes; sizes in pixels.
// Threads: every IMeetingManager call and the profile setters and RemoveUser run on the control
// thread (through the stream manager, under its lock); UpdateLocalUserBuffer and GetRemoteUserFrame
// on the stream manager's frame thread. A backend's service callbacks never touch assistant state:
// meeting events become messages on the assistant's own queue, pictures are stored under the data
// manager's own locks.
#pragma once

#include <cstdint>

class IMeetingDataManager {
 public:
  // Frees all buffers.
  virtual ~IMeetingDataManager() = default;
  // Size, rate and bitrate of the picture sent to the other users (also the local send buffer's size).
  virtual bool SetVideoProfile(int width, int height, int fps, int bitrateKbps) = 0;
  virtual bool SetAudioProfile(int channels, int bitrateKbps, int scenario) = 0;
  // The newest local picture, of any size; the backend scales it to the video profile's size.
  virtual bool UpdateLocalUserBuffer(const uint8_t* frame, int width, int height) = 0;
  // Draws the newest picture of uid into the rectangle (x, y, w, h) of dst (dstWidth x dstHeight);
  // false when no picture of that user is stored.
  virtual bool GetRemoteUserFrame(uint8_t* dst, int dstWidth, int dstHeight, int x, int y, int w, int h, int uid) = 0;
  // Frees the stored picture of uid; true also when none was stored.
  virtual bool RemoveUser(int uid) = 0;
};

class IMeetingManager {
 public:
  // Leaves the meeting and releases the service.
  virtual ~IMeetingManager() = default;
  // Joins the channel (or logs into the room) as uid; on failure the backend has already left.
  virtual bool Join(const char* channel, int uid) = 0;
  // Safe when not joined. The manager and its service stay ready to join again.
  virtual void LeaveMeeting() = 0;
  // The recording device whose name contains `name` (UTF-8).
  virtual void SetAudioDevice(const char* name) = 0;
  // One remote user's volume, or every remote user's when uid is 0.
  virtual void SetRemoteAudioVolume(int uid, int volume) = 0;
  // Owned by the meeting manager, valid until it is destroyed.
  virtual IMeetingDataManager* GetDataManager() = 0;
};
