// The Agora backend's pictures: the frame observer of the engine (it fills every frame the engine
// sends with the newest local picture and keeps a copy of every remote user's newest frame) and the
// stream manager's IMeetingDataManager.
// Locks: users lock (remote copies: engine render thread, frame thread, control thread); local lock
// (local buffer and profile: frame thread, engine capture thread). Never held together.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "agora/AgoraRtc.h"
#include "core/CLock.h"
#include "core/CPictureDump.h"
#include "core/IMeetingManager.h"
#include "core/RemoteUserClock.h"

class CAgoraMeetingDataManager : public IMeetingDataManager, public agora::media::IVideoFrameObserver {
 public:
  CAgoraMeetingDataManager() = default;
  ~CAgoraMeetingDataManager() override;

  bool SetVideoProfile(int width, int height, int fps, int bitrateKbps) override;
  bool SetAudioProfile(int channels, int bitrateKbps, int scenario) override;
  bool UpdateLocalUserBuffer(const uint8_t* frame, int width, int height) override;
  bool GetRemoteUserFrame(uint8_t* dst, int dstWidth, int dstHeight, int x, int y, int w, int h, int uid) override;
  bool RemoveUser(int uid) override;

  bool onCaptureVideoFrame(agora::media::VideoFrame& frame) override;
  bool onRenderVideoFrame(unsigned int uid, agora::media::VideoFrame& frame) override;

  // The stored profile (tests).
  void GetProfile(int* width, int* height, int* fps, int* kbps);
  // Tests only: moves the clock of the remote users' pictures forward.
  void AdvanceClockForTesting(int64_t seconds) { clock_.AdvanceForTesting(seconds); }

 private:
  struct UserFrame {
    int64_t updated = 0;
    int width = 0, height = 0;
    int yStride = 0, uStride = 0, vStride = 0;
    std::vector<uint8_t> y, u, v;
  };
  // The SDK frame's record and planes as debug copies, named "<prefix>.struct" (or `structName`),
  // "<prefix>.y", "<prefix>.u" and "<prefix>.v".
  void DumpFrame(const agora::media::VideoFrame& frame, const char* structName, const char* prefix) const;

  assist::CLock usersLock_;
  std::map<int, UserFrame> users_;
  assist::CLock localLock_;
  int width_ = 0, height_ = 0, fps_ = 0, kbps_ = 0;
  std::vector<uint8_t> local_;  // BGR24, bottom-up, DIB stride; only grows
  size_t localSize_ = 0;
  CRemoteUserClock clock_;
  CPictureDump dump_;  // sent and received pictures, while its folder exists
};
