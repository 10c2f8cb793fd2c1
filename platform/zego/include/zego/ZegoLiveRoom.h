// The live-room SDK as the assistant's Zego backend uses it, standing on the room service.
// Interface shapes only: the SDK's global functions in ZEGO::LIVEROOM, its room, publisher and
// player callbacks, the external capture factory and device it takes pictures from, and the
// external render callback it hands remote pictures to.
// Threads: SDK functions from any one thread at a time (callbacks may call the publishing and
// playing functions); every callback comes on the SDK's own threads. UnInitSDK: when it returns, no
// callback is running and none will follow.
#pragma once

#include <cstdint>

#define ZEGO_API __attribute__((visibility("default")))

namespace AVE {

enum VideoPixelFormat {
  PIXEL_FORMAT_UNKNOWN = 0,
  PIXEL_FORMAT_I420 = 1,
  PIXEL_FORMAT_NV12 = 2,
  PIXEL_FORMAT_NV21 = 3,
  PIXEL_FORMAT_BGRA32 = 4,
  PIXEL_FORMAT_RGBA32 = 5
};
enum VideoBufferType { BUFFER_TYPE_UNKNOWN = 0, BUFFER_TYPE_MEM = 1 };

struct VideoCaptureFormat {
  int width = 0;
  int height = 0;
  int strides[4] = {0, 0, 0, 0};
  int rotation = 0;
  VideoPixelFormat pixel_format = PIXEL_FORMAT_UNKNOWN;
};

class SupportsVideoCapture {
 public:
  virtual ~SupportsVideoCapture() = default;
  virtual int SetFrameRate(int framerate) = 0;
  virtual int SetResolution(int width, int height) = 0;
  virtual int SetFrontCam(int bFront) = 0;
  virtual int SetView(void* view) = 0;
  virtual int SetViewMode(int nMode) = 0;
  virtual int SetViewRotation(int nRotation) = 0;
  virtual int SetCaptureRotation(int nRotation) = 0;
  virtual int StartPreview() = 0;
  virtual int StopPreview() = 0;
  virtual int EnableTorch(bool bEnable) = 0;
  virtual int TakeSnapshot() = 0;
  virtual int SetPowerlineFreq(unsigned int freq) = 0;
};

class VideoCaptureDeviceBase {
 public:
  // What the SDK hands a started device: pictures go to OnIncomingCapturedData.
  class Client {
   public:
    virtual ~Client() = default;
    // The device is done with this client; it must not be used afterwards.
    virtual void Destroy() = 0;
    virtual void OnIncomingCapturedData(const char* data, int length, const VideoCaptureFormat& frame_format,
                                        unsigned long long reference_time, unsigned int reference_time_scale) = 0;
  };
  virtual ~VideoCaptureDeviceBase() = default;
  virtual void AllocateAndStart(Client* client) = 0;
  virtual void StopAndDeAllocate() = 0;
  virtual int StartCapture() = 0;
  virtual int StopCapture() = 0;
  virtual VideoBufferType SupportBufferType() = 0;
  virtual void* GetInterface() = 0;
};

class VideoCaptureDevice : public VideoCaptureDeviceBase, public SupportsVideoCapture {};

class VideoCaptureFactory {
 public:
  virtual ~VideoCaptureFactory() = default;
  virtual VideoCaptureDevice* Create(const char* device_id) = 0;
  virtual void Destroy(VideoCaptureDevice* vc) = 0;
};

}  // namespace AVE

namespace ZEGO {

namespace AV {

enum AudioDeviceType { AudioDevice_Input = 0, AudioDevice_Output = 1 };

struct DeviceInfo {
  char szDeviceId[512];
  char szDeviceName[512];
};

}  // namespace AV

namespace LIVEROOM {

constexpr int kStreamAdded = 2001;
constexpr int kStreamDeleted = 2002;

struct ZegoStreamInfo {
  char szUserId[64] = {};
  char szUserName[256] = {};
  char szStreamId[512] = {};
  char szExtraInfo[1024] = {};
};

struct ZegoPublishingStreamInfo {
  int rtmpUrlCount = 0;
};

class IRoomCallback {
 public:
  virtual ~IRoomCallback() = default;
  // errorCode 0: logged in; pStreamInfo lists the streams already published in the room.
  virtual void OnLoginRoom(int errorCode, const char* pszRoomID, const ZegoStreamInfo* pStreamInfo,
                           unsigned int streamCount) = 0;
  virtual void OnLogoutRoom(int errorCode, const char* pszRoomID) = 0;
  virtual void OnKickOut(int reason, const char* pszRoomID) = 0;
  virtual void OnDisconnect(int errorCode, const char* pszRoomID) = 0;
  // type kStreamAdded or kStreamDeleted.
  virtual void OnStreamUpdated(int type, ZegoStreamInfo* pStreamInfo, unsigned int streamCount,
                               const char* pszRoomID) = 0;
  virtual void OnStreamExtraInfoUpdated(ZegoStreamInfo* pStreamInfo, unsigned int streamCount,
                                        const char* pszRoomID) = 0;
};

class ILivePublisherCallback {
 public:
  virtual ~ILivePublisherCallback() = default;
  virtual void OnPublishStateUpdate(int stateCode, const char* pszStreamID,
                                    const ZegoPublishingStreamInfo& oStreamInfo) = 0;
  virtual void OnJoinLiveRequest(int seq, const char* pszFromUserId, const char* pszFromUserName,
                                 const char* pszRoomID) = 0;
  virtual void OnInviteJoinLiveResponse(int result, const char* pszFromUserId, const char* pszFromUserName,
                                        int seq) = 0;
  virtual void OnEndJoinLive(int result, int seq, const char* pszRoomID) = 0;
};

class ILivePlayerCallback {
 public:
  virtual ~ILivePlayerCallback() = default;
  virtual void OnPlayStateUpdate(int stateCode, const char* pszStreamID) = 0;
  virtual void OnJoinLiveResponse(int result, const char* pszFromUserId, const char* pszFromUserName, int seq) = 0;
  virtual void OnRecvEndJoinLiveCommand(const char* pszFromUserId, const char* pszFromUserName,
                                        const char* pszRoomID) = 0;
  virtual void OnInviteJoinLiveRequest(int seq, const char* pszFromUserId, const char* pszFromUserName,
                                       const char* pszRoomID) = 0;
};

class IZegoVideoRenderCallback {
 public:
  virtual ~IZegoVideoRenderCallback() = default;
  // A decoded remote picture: BGRA, top row first, valid during the call only.
  virtual void OnVideoDataCallback(const unsigned char* pData, unsigned int dataLen, const char* pszStreamID, int width,
                                   int height, int strides[4]) = 0;
  // The planar form; this SDK never calls it.
  virtual void OnVideoDataCallback2(const unsigned char** pData, unsigned int* dataLen, const char* pszStreamID,
                                    int width, int height, int strides[4]) = 0;
};

ZEGO_API bool SetLogDir(const char* pszLogDir);
ZEGO_API void SetUseTestEnv(bool bTestEnv);
ZEGO_API void SetBusinessType(int nType);
// appSign: signLen (32) raw bytes.
ZEGO_API bool InitSDK(unsigned int uiAppID, unsigned char* pufAppSignature, int nSignatureSize);
ZEGO_API bool UnInitSDK();
ZEGO_API const char* GetSDKVersion();
ZEGO_API bool SetRoomCallback(IRoomCallback* pCB);
ZEGO_API bool SetLivePlayerCallback(ILivePlayerCallback* pCB);
ZEGO_API bool SetLivePublisherCallback(ILivePublisherCallback* pCB);

ZEGO_API bool SetUser(const char* pszUserID, const char* pszUserName);
ZEGO_API const char* GetUserID();
// The outcome arrives in OnLoginRoom.
ZEGO_API bool LoginRoom(const char* pszRoomID, int role, const char* pszRoomName);
// Confirmed in OnLogoutRoom when the room was entered.
ZEGO_API bool LogoutRoom();

ZEGO_API bool SetPublishStreamExtraInfo(const char* pszStreamExtraInfo, int channelIndex);
ZEGO_API bool StartPublishing(const char* pszTitle, const char* pszStreamID, int flag, const char* pszParams);
ZEGO_API bool StopPublishing(int flag, const char* pszMsg, int channelIndex);
ZEGO_API bool StartPlayingStream(const char* pszStreamID, void* pView, const char* pszParams);
ZEGO_API bool StopPlayingStream(const char* pszStreamID);
// volume 0..100; no stream id: every stream.
ZEGO_API bool SetPlayVolume(int volume, const char* pszStreamID);

// The recording devices; free the list with FreeDeviceList.
ZEGO_API AV::DeviceInfo* GetAudioDeviceList(AV::AudioDeviceType deviceType, int& device_count);
ZEGO_API void FreeDeviceList(AV::DeviceInfo* parDeviceList);
ZEGO_API bool SetAudioDevice(AV::AudioDeviceType deviceType, const char* pszDeviceID);
ZEGO_API void SetAudioDeviceMode(int mode);

ZEGO_API bool SetVideoCaptureResolution(int nWidth, int nHeight, int channelIndex);
ZEGO_API bool SetVideoEncodeResolution(int nWidth, int nHeight, int channelIndex);
ZEGO_API bool SetVideoBitrate(int nBitrate, int channelIndex);
ZEGO_API bool SetVideoFPS(int nFps, int channelIndex);
ZEGO_API bool SetAudioChannelCount(int count);
ZEGO_API bool SetAudioBitrate(int bitrate);

ZEGO_API bool SetVideoCaptureFactory(AVE::VideoCaptureFactory* factory, int channelIndex);
ZEGO_API bool EnableExternalRender(bool bEnable, int type);
ZEGO_API void SetExternalRenderCallback(IZegoVideoRenderCallback* pCB);

}  // namespace LIVEROOM
}  // namespace ZEGO
