// The co-hosting SDK (live channels) as the assistant's Agora backend uses it, standing on the room
// service. Interface shapes only: an engine made by createAgoraRtcEngine, its event handler, the
// parameter, media-engine and audio-device faces reached through queryInterface, and the video
// frame observer that supplies the pictures sent and receives the pictures of the others.
// Threads: engine calls from any one thread at a time; every event-handler and frame-observer call
// comes on the engine's own threads (events and remote pictures on the receive thread, capture
// pulls on the capture thread). release(): when it returns, no callback is running and none will follow.
#pragma once

#include <cstdint>

#define AGORA_API __attribute__((visibility("default")))

namespace agora {

namespace media {

struct VideoFrame {
  int type = 0;  // 0: planar YUV 4:2:0
  int width = 0;
  int height = 0;
  int yStride = 0;
  int uStride = 0;
  int vStride = 0;
  void* yBuffer = nullptr;
  void* uBuffer = nullptr;
  void* vBuffer = nullptr;
  int rotation = 0;
  int64_t renderTimeMs = 0;
};

class IVideoFrameObserver {
 public:
  virtual ~IVideoFrameObserver() = default;
  // Fill the frame's planes with the picture to send; false sends nothing.
  virtual bool onCaptureVideoFrame(VideoFrame& frame) = 0;
  // A decoded picture of remote user `uid`; the planes are valid during the call only.
  virtual bool onRenderVideoFrame(unsigned int uid, VideoFrame& frame) = 0;
};

class IMediaEngine {
 public:
  virtual int registerVideoFrameObserver(IVideoFrameObserver* observer) = 0;
  virtual void release() = 0;

 protected:
  virtual ~IMediaEngine() = default;
};

}  // namespace media

namespace rtc {

typedef unsigned int uid_t;

struct RtcStats {
  unsigned int duration = 0;
};

enum USER_OFFLINE_REASON_TYPE { USER_OFFLINE_QUIT = 0, USER_OFFLINE_DROPPED = 1 };

enum INTERFACE_ID_TYPE {
  AGORA_IID_AUDIO_DEVICE_MANAGER = 1,
  AGORA_IID_RTC_ENGINE_PARAMETER = 3,
  AGORA_IID_MEDIA_ENGINE = 4
};

enum ERROR_CODE {
  ERR_OK = 0,
  ERR_FAILED = 1,
  ERR_INVALID_ARGUMENT = 2,
  ERR_NOT_READY = 3,
  ERR_REFUSED = 5,
  ERR_NOT_INITIALIZED = 7,
  ERR_INVALID_APP_ID = 101,
  ERR_NO_SERVICE = 110
};

class IRtcEngineEventHandler {
 public:
  virtual ~IRtcEngineEventHandler() = default;
  virtual void onJoinChannelSuccess(const char* channel, uid_t uid, int elapsed) {}
  virtual void onRejoinChannelSuccess(const char* channel, uid_t uid, int elapsed) {}
  virtual void onLeaveChannel(const RtcStats& stats) {}
  virtual void onUserJoined(uid_t uid, int elapsed) {}
  virtual void onUserOffline(uid_t uid, USER_OFFLINE_REASON_TYPE reason) {}
  virtual void onConnectionLost() {}
  virtual void onError(int err, const char* msg) {}
};

struct RtcEngineContext {
  IRtcEngineEventHandler* eventHandler = nullptr;
  const char* appId = nullptr;
};

class IAudioDeviceCollection {
 public:
  virtual int getCount() = 0;
  virtual int getDevice(int index, char deviceName[512], char deviceId[512]) = 0;
  virtual int setDevice(const char deviceId[512]) = 0;
  virtual int setApplicationVolume(unsigned int volume) = 0;
  virtual void release() = 0;

 protected:
  virtual ~IAudioDeviceCollection() = default;
};

class IAudioDeviceManager {
 public:
  virtual IAudioDeviceCollection* enumerateRecordingDevices() = 0;
  virtual void release() = 0;

 protected:
  virtual ~IAudioDeviceManager() = default;
};

class IRtcEngineParameter {
 public:
  virtual int setParameters(const char* parameters) = 0;
  virtual int setBool(const char* key, bool value) = 0;
  virtual int setString(const char* key, const char* value) = 0;
  virtual void release() = 0;

 protected:
  virtual ~IRtcEngineParameter() = default;
};

class IRtcEngine {
 public:
  virtual int initialize(const RtcEngineContext& context) = 0;
  virtual void release(bool sync = false) = 0;
  virtual int setChannelProfile(int profile) = 0;
  virtual int setClientRole(int role) = 0;
  virtual int enableVideo() = 0;
  virtual int joinChannel(const char* token, const char* channelId, const char* info, uid_t uid) = 0;
  virtual int leaveChannel() = 0;
  virtual int stopPreview() = 0;
  virtual int setVideoProfile(int profile, bool swapWidthAndHeight) = 0;
  virtual int setAudioProfile(int profile, int scenario) = 0;
  virtual int queryInterface(INTERFACE_ID_TYPE iid, void** inter) = 0;

 protected:
  virtual ~IRtcEngine() = default;
};

class IRtcEngine2 : public IRtcEngine {
 public:
  virtual int setVideoProfileEx(int width, int height, int frameRate, int bitrate) = 0;
};

}  // namespace rtc
}  // namespace agora

extern "C" {
// Makes a new engine (ordinal 2 of the Windows library).
AGORA_API agora::rtc::IRtcEngine* createAgoraRtcEngine();
// The version text; `build` receives the build number (ordinal 3).
AGORA_API const char* getAgoraRtcEngineVersion(int* build);
}
