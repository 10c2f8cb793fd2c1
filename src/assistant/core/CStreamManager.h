// The assistant's own picture, the one its camera device offers: output size and frame rate, the
// local-source manager, the meeting backend while co-hosting, the meeting members and their display
// order, the layout and the per-user rectangles, and a frame thread that composes the picture at the
// output frame rate and writes it into the frame channel "SHM_ASSISTANT_LENSFEED_DATA_<EDITION>".
// Threads: the control thread makes every call that changes it; the REST thread reads the status
// (GetLayout, GetState, GetUserCount, GetDisplayUserCount, GetMasterUserIndex, GetUserAt,
// GetLocalUid); the frame thread composes and writes under the lock. The lock guards the current
// rectangles, the output size, the frame buffer and the member lists; the layout, the state and the
// local uid are atomic. The lock is taken before the source manager's. When the destructor returns
// the frame thread has ended and the meeting backend is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/CLock.h"
#include "core/IStreamManager.h"

class CShmVideoChannel;
class CSourceStreamManager;
class IMeetingManager;

class CStreamManager : public IStreamManager {
 public:
  CStreamManager();
  ~CStreamManager() override;
  CStreamManager(const CStreamManager&) = delete;
  CStreamManager& operator=(const CStreamManager&) = delete;

  void SetPlaySourceOption(const PlaySourceOption* option) override;
  void AddPlaySource(FlashOperationRecord record) override;
  void RemovePlaySource(const char* key) override;
  bool OpenCamera(const wchar_t* device) override;
  void CloseCamera() override;
  void SetOutputResolution(int width, int height, int fps) override;
  void GetOutputResolution(int* width, int* height, int* fps) override;
  void SetLayout(int layout, int users) override;
  int GetLayout() override;
  int GetState() override;
  bool CreateMeetingManager(int vendor, bool flag) override;
  void JoinMeeting(const char* channel, uint32_t uid) override;
  void LeaveMeeting() override;
  bool IsInMeeting() override;
  bool SetVideoProfile(int width, int height, int fps, int bitrateKbps) override;
  bool SetAudioProfile(int channels, int bitrateKbps, int scenario) override;
  void SetAudioDevice(const char* name) override;
  void SetRemoteAudioVolume(uint32_t uid, int volume) override;
  uint32_t SetLocalUid(uint32_t uid) override;
  uint32_t GetLocalUid() override;
  void AddRemoteUser(uint32_t uid) override;
  void RemoveRemoteUser(uint32_t uid) override;
  void SetMasterUser(uint32_t uid) override;
  int GetMasterUserIndex() override;
  int GetUserCount() override;
  uint32_t GetUserAt(int index) override;
  int GetDisplayUserCount() override;
  void SetGuidance(bool on) override;
  void SetGuidanceRect(const GuidanceRectRecord* record) override;
  void SetUserRects(const UserRect* rects, int count) override;

  // Rebuilds the rectangles the frame thread draws; returns their number.
  int UpdateLayoutRects();
  // Tests: the rectangles the frame thread draws, and the display order.
  std::vector<UserRect> GetCurrentRects();
  std::vector<uint32_t> GetDisplayOrder();
  // Tests: the layout users of the last SetLayout.
  int GetLayoutUsers() const { return layoutUsers_; }

 private:
  void MakeFrameThread();
  // Cuts a rectangle given in output pixels (y from the top) at the output's right and bottom edges.
  void ClipToOutput(UserRect* rect) const;

  CSourceStreamManager* sourceManager_ = nullptr;
  IMeetingManager* meetingManager_ = nullptr;
  std::atomic<bool> m_exitMakeFrameThread{false};
  std::thread frameThread_;
  CShmVideoChannel* channel_ = nullptr;
  bool channelOpen_ = false;
  uint32_t bufferSize_ = 0x800000;
  std::vector<uint8_t> frameBuffer_;
  std::atomic<int> state_{0};
  std::atomic<int> layout_{2};
  int layoutUsers_ = 1;
  int width_ = 540;
  int height_ = 960;
  std::atomic<int> fps_{15};
  std::vector<UserRect> customRects_;
  std::vector<UserRect> guidanceRects_;
  std::vector<UserRect> currentRects_;
  std::vector<uint32_t> users_;
  std::vector<uint32_t> displayOrder_;
  std::atomic<uint32_t> localUid_{0};
  bool guidanceOn_ = false;
  std::atomic<bool> inMeeting_{false};
  assist::CLock lock_;
  std::string channelName_;
};
