// The Zego backend's pictures. Towards the live-room SDK it is the external capture factory and
// device (the SDK takes the assistant's composed picture from it) and the external render callback
// (the SDK hands it every remote picture); towards the stream manager its IMeetingDataManager.
// Byte order by g_nUntaggedStreams: 0 sends RGBA (rows flipped, top row first) and reads remote
// pictures as BGRA; above 0 sends BGRA (rows kept) and reads RGBA. The declared format is always RGBA.
// Locks: frames lock (remote copies and the local buffer: SDK render thread, frame thread, control
// thread), client lock (the SDK's capture client); order frames, then client.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/CLock.h"
#include "core/CPictureDump.h"
#include "core/IMeetingManager.h"
#include "core/RemoteUserClock.h"
#include "zego/ZegoLiveRoom.h"

class CZegoMeetingDataManager : public IMeetingDataManager,
                                public AVE::VideoCaptureFactory,
                                public ZEGO::LIVEROOM::IZegoVideoRenderCallback,
                                public AVE::VideoCaptureDevice {
 public:
  // Registers with the SDK as capture factory and render callback.
  CZegoMeetingDataManager();
  ~CZegoMeetingDataManager() override;

  bool SetVideoProfile(int width, int height, int fps, int bitrateKbps) override;
  bool SetAudioProfile(int channels, int bitrateKbps, int scenario) override;
  bool UpdateLocalUserBuffer(const uint8_t* frame, int width, int height) override;
  bool GetRemoteUserFrame(uint8_t* dst, int dstWidth, int dstHeight, int x, int y, int w, int h, int uid) override;
  bool RemoveUser(int uid) override;

  // Capture factory and device (the SDK's threads).
  AVE::VideoCaptureDevice* Create(const char* deviceId) override;
  void Destroy(AVE::VideoCaptureDevice* device) override;
  void AllocateAndStart(Client* client) override;
  void StopAndDeAllocate() override;
  int StartCapture() override { return 0; }
  int StopCapture() override { return 0; }
  AVE::VideoBufferType SupportBufferType() override { return AVE::BUFFER_TYPE_MEM; }
  void* GetInterface() override { return static_cast<AVE::SupportsVideoCapture*>(this); }
  int SetFrameRate(int) override { return 0; }
  int SetResolution(int, int) override { return 0; }
  int SetFrontCam(int) override { return 0; }
  int SetView(void*) override { return 0; }
  int SetViewMode(int) override { return 0; }
  int SetViewRotation(int) override { return 0; }
  int SetCaptureRotation(int) override { return 0; }
  int StartPreview() override { return 0; }
  int StopPreview() override { return 0; }
  int EnableTorch(bool) override { return 0; }
  int TakeSnapshot() override { return 0; }
  int SetPowerlineFreq(unsigned int) override { return 0; }

  // Render callback (the SDK's render thread).
  void OnVideoDataCallback(const unsigned char* data, unsigned int length, const char* streamId, int width, int height,
                           int strides[4]) override;
  void OnVideoDataCallback2(const unsigned char**, unsigned int*, const char*, int, int, int*) override {}

  // Tests only: moves the clock of the remote users' pictures forward.
  void AdvanceClockForTesting(int64_t seconds) { clock_.AdvanceForTesting(seconds); }

 private:
  struct UserFrame {
    int64_t updated = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // 4 bytes a pixel, stride width x 4
  };

  assist::CLock framesLock_;
  std::map<int, UserFrame> users_;
  int width_ = 180, height_ = 320, bitrate_ = 140 * 1024, fps_ = 15;
  std::vector<uint8_t> local_;  // only grows
  int loggedOrder_ = -1;        // the byte order last logged
  assist::CLock clientLock_;
  Client* client_ = nullptr;
  CRemoteUserClock clock_;
  CPictureDump dump_;  // sent and received pictures, while its folder exists
};
