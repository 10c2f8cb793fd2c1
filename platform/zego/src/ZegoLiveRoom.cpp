// The stand-in live-room SDK: one process-wide instance. One connection to the room service, opened
// at the first login; the receive thread raises the room callbacks and hands the streams played to
// the render callback as BGRA; the worker thread connects, sends everything the SDK tells the
// service, starts and stops the external capture device and sends the newest captured picture, so
// no call waits on the service. A connection the service ends while in a room raises OnDisconnect;
// a second login with the same user id elsewhere raises OnKickOut.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "roomservice/RecordingDevices.h"
#include "roomservice/RoomClient.h"
#include "roomservice/SdkLog.h"
#include "zego/ZegoLiveRoom.h"
#include "zego/ZegoStandin.h"

using namespace ZEGO;
using namespace ZEGO::LIVEROOM;

namespace {

// Error codes of OnLoginRoom and OnDisconnect.
constexpr int kErrorRefused = 10000105;    // app id or sign not admitted
constexpr int kErrorNoService = 10000106;  // no room service answers
constexpr int kErrorConnectionLost = 10000107;

enum class RoomState { kNone, kPending, kIn, kLeaving };

// The program's recording devices.
std::atomic<const roomwire::IRecordingDeviceSource*> g_recordingDevices{nullptr};

class Sdk;

// The client the capture device receives: packs the declared format's rows and leaves the picture
// for the worker to send, so the caller never waits on the network.
class CaptureClient final : public AVE::VideoCaptureDeviceBase::Client {
 public:
  explicit CaptureClient(Sdk* sdk) : sdk_(sdk) {}
  void Destroy() override {}
  void OnIncomingCapturedData(const char* data, int length, const AVE::VideoCaptureFormat& format, unsigned long long,
                              unsigned int) override;

 private:
  Sdk* sdk_;
};

class Sdk {
 public:
  bool Init(unsigned appId, const unsigned char* sign, int signSize) {
    if (!sign || signSize != 32) return false;
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    appId_ = std::to_string(appId);
    sign_.assign(sign, sign + signSize);
    settings_ = roomwire::RoomSettings::Load();
    record_.callbacks.clear();  // what this initialisation raises
    record_.framesSent = 0;
    initialized_ = true;
    stop_ = false;
    worker_ = std::thread([this] { Work(); });
    return true;
  }
  bool UnInit() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!initialized_) return false;
    }
    Stop();
    return true;
  }

  template <typename T>
  bool SetCallback(T*& slot, T* value) {
    // Taken by every callback: once this returns, the old callback is not running.
    std::lock_guard<std::mutex> lock(callbackLock_);
    slot = value;
    return true;
  }

  bool SetUser(const char* id, const char* name) {
    if (!id || !*id || !name) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    userId_ = id;
    return true;
  }
  const char* UserId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return userId_.c_str();
  }

  bool Login(const char* room) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A leave the service never confirmed does not hold the next login back.
    if (!initialized_ || !room || !*room || userId_.empty() || state_ == RoomState::kPending ||
        state_ == RoomState::kIn)
      return false;
    state_ = RoomState::kPending;
    room_ = room;
    uid_ = std::atoi(userId_.c_str());
    tasks_.push_back([this] { Connect(); });
    wake_.notify_all();
    return true;
  }
  bool Logout() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!initialized_) return false;
    const bool entered = state_ == RoomState::kPending || state_ == RoomState::kIn;
    if (!entered) return true;
    state_ = RoomState::kLeaving;
    playing_.clear();
    StopCaptureLocked();
    if (connecting_) {
      // The connection is still being made: nothing to tell the service, the attempt ends and the
      // room is left at once.
      client_.Cancel();
      state_ = RoomState::kNone;
      tasks_.push_back([this] { RaiseLogout(); });
    } else {
      SendLocked(roomwire::Writer(roomwire::kLeave).Done());
    }
    wake_.notify_all();
    return true;
  }

  bool SetExtraInfo(const char* extra) {
    std::lock_guard<std::mutex> lock(mutex_);
    extra_ = extra ? extra : "";
    return true;
  }
  bool StartPublishing(const char* streamId) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The stream id is the user id: one stream per user, as the room service carries it.
    if (state_ != RoomState::kIn || publishing_ || !streamId || userId_ != streamId) return false;
    publishing_ = true;
    SendLocked(roomwire::Writer(roomwire::kPublish).Text(extra_).Done());
    StartCaptureLocked();
    return true;
  }
  bool StopPublishing() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!publishing_) return true;
    publishing_ = false;
    StopCaptureLocked();
    SendLocked(roomwire::Writer(roomwire::kUnpublish).Done());
    return true;
  }
  bool Play(const char* streamId, bool on) {
    if (!streamId || !*streamId) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (on)
      playing_.insert(streamId);
    else
      playing_.erase(streamId);
    return true;
  }
  bool SetPlayVolume(int volume, const char* streamId) {
    if (volume < 0 || volume > 100) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    record_.playVolumes[streamId ? streamId : ""] = volume;
    return true;
  }

  AV::DeviceInfo* DeviceList(int& count) {
    roomwire::RoomSettings settings;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      settings = initialized_ ? settings_ : roomwire::RoomSettings::Load();
    }
    // The program's source is called without the SDK's lock.
    const std::vector<roomwire::RecordingDevice> devices =
        roomwire::ListRecordingDevices(g_recordingDevices.load(), settings);
    count = static_cast<int>(devices.size());
    auto* list = new AV::DeviceInfo[devices.size() + 1]();
    for (size_t i = 0; i < devices.size(); ++i) {
      std::snprintf(list[i].szDeviceId, sizeof(list[i].szDeviceId), "%s", devices[i].id.c_str());
      std::snprintf(list[i].szDeviceName, sizeof(list[i].szDeviceName), "%s", devices[i].name.c_str());
    }
    return list;
  }
  bool SetAudioDevice(const char* id) {
    if (!id) return false;
    int count = 0;
    AV::DeviceInfo* list = DeviceList(count);
    bool known = false;
    for (int i = 0; i < count && !known; ++i) known = std::strcmp(list[i].szDeviceId, id) == 0;
    delete[] list;
    if (!known) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    record_.audioDeviceId = id;
    return true;
  }

  // Profile setters: plain values within the service's limits.
  bool SetValue(int ZegoStandinRecord::*field, int value, int low, int high) {
    if (value < low || value > high) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    record_.*field = value;
    return true;
  }
  bool SetSize(int ZegoStandinRecord::*w, int ZegoStandinRecord::*h, int width, int height) {
    if (!roomwire::PictureSizeCarried(width, height)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    record_.*w = width;
    record_.*h = height;
    return true;
  }
  template <typename F>
  void Note(F change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(record_);
  }

  bool SetFactory(AVE::VideoCaptureFactory* factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device_) return false;  // not while a device runs
    factory_ = factory;
    return true;
  }
  bool EnableRender(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    renderEnabled_ = on;
    return true;
  }
  void SetRenderCallback(IZegoVideoRenderCallback* cb) { SetCallback(render_, cb); }

  // The capture client's picture, packed to width x 4 bytes a row; the worker sends the newest.
  void Captured(const char* data, int length, const AVE::VideoCaptureFormat& f) {
    uint32_t format;
    if (f.pixel_format == AVE::PIXEL_FORMAT_RGBA32)
      format = roomwire::kFormatRgba;
    else if (f.pixel_format == AVE::PIXEL_FORMAT_BGRA32)
      format = roomwire::kFormatBgra;
    else
      return;
    const size_t bytes = roomwire::PictureBytes(format, f.width, f.height);
    const int stride = f.strides[0] > 0 ? f.strides[0] : f.width * 4;
    if (!data || bytes == 0 || stride < f.width * 4 || length < 0 ||
        static_cast<size_t>(length) < static_cast<size_t>(stride) * (f.height - 1) + static_cast<size_t>(f.width) * 4)
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!publishing_ || !device_) return;
    outgoing_.resize(bytes);
    for (int y = 0; y < f.height; ++y)
      std::memcpy(outgoing_.data() + static_cast<size_t>(y) * f.width * 4, data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(f.width) * 4);
    outgoingFormat_ = format;
    outgoingWidth_ = f.width;
    outgoingHeight_ = f.height;
    haveOutgoing_ = true;
    wake_.notify_all();
  }

  void Record(ZegoStandinRecord* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    *out = record_;
    out->playing.assign(playing_.begin(), playing_.end());
    out->captureStarted = device_ != nullptr;
  }

 private:
  void Stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!initialized_) return;
    initialized_ = false;
    stop_ = true;
    wake_.notify_all();
    lock.unlock();
    // Neither a connection being made nor a send waiting on the service holds the worker up.
    client_.Cancel();
    client_.Close();
    if (worker_.joinable()) worker_.join();
    client_.Close();
    lock.lock();
    StopDeviceNow(lock);
    state_ = RoomState::kNone;
    publishing_ = false;
    playing_.clear();
    tasks_.clear();
  }

  // The worker sends `message` after what was asked before it. One that finds no connection is the
  // end of it; one that fails shuts the connection down, whose end then comes through Lost.
  void SendLocked(std::vector<uint8_t> message) {
    tasks_.push_back([this, message = std::move(message)] {
      if (client_.Send(message) || client_.IsOpen()) return;
      std::unique_lock<std::mutex> lock(mutex_);
      if (state_ != RoomState::kLeaving) return;
      state_ = RoomState::kNone;
      lock.unlock();
      RaiseLogout();
    });
    wake_.notify_all();
  }

  // Device start and stop run on the worker (as the SDK's own thread would).
  void StartCaptureLocked() {
    tasks_.push_back([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (device_ || !factory_ || !publishing_) return;
      AVE::VideoCaptureFactory* factory = factory_;
      lock.unlock();
      AVE::VideoCaptureDevice* device = factory->Create("zego-external");
      if (!device) return;
      device->AllocateAndStart(&captureClient_);
      device->StartCapture();
      lock.lock();
      device_ = device;
      deviceFactory_ = factory;
      // Stopped meanwhile: undo at once.
      if (!publishing_) StopDeviceNow(lock);
    });
    wake_.notify_all();
  }
  void StopCaptureLocked() {
    haveOutgoing_ = false;
    tasks_.push_back([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!publishing_) StopDeviceNow(lock);
    });
    wake_.notify_all();
  }
  void StopDeviceNow(std::unique_lock<std::mutex>& lock) {
    AVE::VideoCaptureDevice* device = device_;
    AVE::VideoCaptureFactory* factory = deviceFactory_;
    device_ = nullptr;
    deviceFactory_ = nullptr;
    haveOutgoing_ = false;
    if (!device) return;
    lock.unlock();
    device->StopCapture();
    factory->Destroy(device);
    lock.lock();
  }

  // Worker: connects (starting the service when none answers) and joins.
  void Connect() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ != RoomState::kPending || stop_) return;
    const std::string room = room_;
    const int32_t uid = uid_;
    // A connection the service is ending (after a kick) is not used again.
    const bool open = client_.IsOpen() && !kicked_;
    const roomwire::RoomSettings settings = settings_;
    const std::string appId = appId_;
    const std::vector<uint8_t> sign = sign_;
    // A logout or a stop from now on ends the attempt at once.
    client_.Resume();
    connecting_ = !open;
    lock.unlock();
    auto result = roomwire::RoomClient::OpenResult::kOk;
    if (!open) {
      client_.Close();
      kicked_ = false;
      const int generation = ++generation_;
      result = client_.Open(
          settings, roomwire::kVendorZego, appId, sign,
          [this](uint32_t type, const std::vector<uint8_t>& payload) { OnMessage(type, payload); },
          [this, generation] {
            std::lock_guard<std::mutex> l(mutex_);
            tasks_.push_back([this, generation] { Lost(generation); });
            wake_.notify_all();
          });
    }
    lock.lock();
    connecting_ = false;
    // Left or stopped meanwhile: the logout said so already.
    if (state_ != RoomState::kPending || result == roomwire::RoomClient::OpenResult::kCancelled) return;
    if (result != roomwire::RoomClient::OpenResult::kOk) {
      state_ = RoomState::kNone;
      lock.unlock();
      const int error = result == roomwire::RoomClient::OpenResult::kRefused ? kErrorRefused : kErrorNoService;
      RaiseRoom("OnLoginRoom " + std::to_string(error) + " " + room,
                [&](IRoomCallback* cb) { cb->OnLoginRoom(error, room.c_str(), nullptr, 0); });
      return;
    }
    lock.unlock();
    client_.Send(roomwire::Writer(roomwire::kJoin).Text(room).I32(uid).Done());
  }

  // Worker: the service ended the connection.
  void Lost(int generation) {
    if (generation != generation_) return;  // an older connection, already replaced
    client_.Close();
    // A kick left the room already; a login since then is the next connection's.
    if (kicked_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    const bool inRoom = state_ != RoomState::kNone;
    const bool wasLeaving = state_ == RoomState::kLeaving;
    const std::string room = room_;
    state_ = RoomState::kNone;
    publishing_ = false;
    playing_.clear();
    StopDeviceNow(lock);
    lock.unlock();
    if (!inRoom) return;
    if (wasLeaving) {
      RaiseLogout();
      return;
    }
    RaiseRoom("OnDisconnect " + room, [&](IRoomCallback* cb) { cb->OnDisconnect(kErrorConnectionLost, room.c_str()); });
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      if (!tasks_.empty()) {
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
        continue;
      }
      if (haveOutgoing_) {
        haveOutgoing_ = false;
        sending_.swap(outgoing_);
        const auto message = roomwire::Writer(roomwire::kFrame)
                                 .U32(outgoingFormat_)
                                 .I32(outgoingWidth_)
                                 .I32(outgoingHeight_)
                                 .Bytes(sending_.data(), sending_.size())
                                 .Done();
        ++record_.framesSent;
        lock.unlock();
        client_.Send(message);
        lock.lock();
        continue;
      }
      wake_.wait(lock);
    }
  }

  static ZegoStreamInfo Stream(int32_t uid, const std::string& extra) {
    ZegoStreamInfo info;
    const std::string id = std::to_string(uid);
    std::snprintf(info.szUserId, sizeof(info.szUserId), "%s", id.c_str());
    std::snprintf(info.szUserName, sizeof(info.szUserName), "%s", id.c_str());
    std::snprintf(info.szStreamId, sizeof(info.szStreamId), "%s", id.c_str());
    std::snprintf(info.szExtraInfo, sizeof(info.szExtraInfo), "%s", extra.c_str());
    return info;
  }

  // Receive thread.
  void OnMessage(uint32_t type, const std::vector<uint8_t>& payload) {
    roomwire::Reader r(payload.data(), payload.size());
    std::unique_lock<std::mutex> lock(mutex_);
    const std::string room = room_;
    switch (type) {
      case roomwire::kJoined: {
        if (state_ != RoomState::kPending) break;
        state_ = RoomState::kIn;
        lock.unlock();
        // Zego tells of streams, not users: members that do not publish are not listed.
        std::vector<ZegoStreamInfo> streams;
        const uint32_t count = r.U32();
        for (uint32_t i = 0; i < count && r.ok(); ++i) {
          const int32_t uid = r.I32();
          const bool publishing = r.U8() != 0;
          const std::string extra = r.Text();
          if (r.ok() && publishing) streams.push_back(Stream(uid, extra));
        }
        RaiseRoom("OnLoginRoom 0 " + room + " streams " + std::to_string(streams.size()), [&](IRoomCallback* cb) {
          cb->OnLoginRoom(0, room.c_str(), streams.data(), static_cast<unsigned>(streams.size()));
        });
        break;
      }
      case roomwire::kStreamAdded:
      case roomwire::kStreamRemoved: {
        if (state_ != RoomState::kIn) break;
        const int32_t uid = r.I32();
        const std::string extra = r.Text();
        if (!r.ok()) break;
        lock.unlock();
        ZegoStreamInfo info = Stream(uid, extra);
        const int kind = type == roomwire::kStreamAdded ? kStreamAdded : kStreamDeleted;
        RaiseRoom("OnStreamUpdated " + std::to_string(kind) + " " + info.szStreamId,
                  [&](IRoomCallback* cb) { cb->OnStreamUpdated(kind, &info, 1, room.c_str()); });
        break;
      }
      case roomwire::kLeft:
        if (state_ != RoomState::kLeaving) break;
        state_ = RoomState::kNone;
        lock.unlock();
        RaiseLogout();
        break;
      case roomwire::kKicked: {
        const int32_t reason = r.I32();
        if (state_ == RoomState::kNone) break;
        kicked_ = true;
        state_ = RoomState::kNone;
        publishing_ = false;
        playing_.clear();
        StopCaptureLocked();
        lock.unlock();
        RaiseRoom("OnKickOut " + std::to_string(reason) + " " + room,
                  [&](IRoomCallback* cb) { cb->OnKickOut(reason, room.c_str()); });
        break;
      }
      case roomwire::kRemoteFrame: {
        const int32_t uid = r.I32();
        const uint32_t format = r.U32();
        const int w = r.I32(), h = r.I32();
        size_t n = 0;
        const uint8_t* bytes = r.Bytes(&n);
        const std::string streamId = std::to_string(uid);
        if (!bytes || (format != roomwire::kFormatRgba && format != roomwire::kFormatBgra) ||
            n != roomwire::PictureBytes(format, w, h) || !renderEnabled_ || !playing_.count(streamId))
          break;
        lock.unlock();
        // Render callbacks always get BGRA, top row first.
        render_buffer_.assign(bytes, bytes + n);
        if (format == roomwire::kFormatRgba)
          for (size_t i = 0; i + 3 < n; i += 4) std::swap(render_buffer_[i], render_buffer_[i + 2]);
        int strides[4] = {w * 4, 0, 0, 0};
        std::lock_guard<std::mutex> cbLock(callbackLock_);
        if (render_)
          render_->OnVideoDataCallback(render_buffer_.data(), static_cast<unsigned>(n), streamId.c_str(), w, h,
                                       strides);
        break;
      }
      default:
        break;
    }
  }

  void RaiseLogout() {
    std::string room;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      room = room_;
    }
    RaiseRoom("OnLogoutRoom 0 " + room, [&](IRoomCallback* cb) { cb->OnLogoutRoom(0, room.c_str()); });
  }
  template <typename F>
  void RaiseRoom(const std::string& what, F call) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      record_.callbacks.push_back(what);
      roomwire::AppendSdkLog(record_.logDir, what);
    }
    std::lock_guard<std::mutex> lock(callbackLock_);
    if (roomCallback_) call(roomCallback_);
  }

 public:
  IRoomCallback* roomCallback_ = nullptr;  // callbackLock_
  ILivePlayerCallback* playerCallback_ = nullptr;
  ILivePublisherCallback* publisherCallback_ = nullptr;

 private:
  std::mutex mutex_;  // every field below but the client, the callbacks and the render buffer
  std::condition_variable wake_;
  bool initialized_ = false;
  bool stop_ = false;
  std::string appId_;
  std::vector<uint8_t> sign_;  // kept only to show the service
  roomwire::RoomSettings settings_;
  std::string userId_;
  std::string room_;
  int32_t uid_ = 0;
  RoomState state_ = RoomState::kNone;
  bool connecting_ = false;  // the worker is opening a connection
  std::atomic<bool> kicked_{false};
  int generation_ = 0;  // worker only: the connection opened last
  std::string extra_;
  bool publishing_ = false;
  std::set<std::string> playing_;
  bool renderEnabled_ = false;
  AVE::VideoCaptureFactory* factory_ = nullptr;
  AVE::VideoCaptureFactory* deviceFactory_ = nullptr;
  AVE::VideoCaptureDevice* device_ = nullptr;
  std::vector<uint8_t> outgoing_, sending_;
  uint32_t outgoingFormat_ = 0;
  int outgoingWidth_ = 0, outgoingHeight_ = 0;
  bool haveOutgoing_ = false;
  std::deque<std::function<void()>> tasks_;
  ZegoStandinRecord record_;
  std::mutex callbackLock_;
  IZegoVideoRenderCallback* render_ = nullptr;  // callbackLock_
  std::vector<uint8_t> render_buffer_;          // receive thread only
  CaptureClient captureClient_{this};
  roomwire::RoomClient client_;
  std::thread worker_;
};

void CaptureClient::OnIncomingCapturedData(const char* data, int length, const AVE::VideoCaptureFormat& format,
                                           unsigned long long, unsigned int) {
  sdk_->Captured(data, length, format);
}

Sdk& TheSdk() {
  static Sdk* sdk = new Sdk();  // never destroyed: callbacks may outlive static destruction order
  return *sdk;
}

}  // namespace

namespace ZEGO {
namespace LIVEROOM {

bool SetLogDir(const char* dir) {
  if (!dir || std::strlen(dir) > 259) return false;
  TheSdk().Note([&](ZegoStandinRecord& r) { r.logDir = dir; });
  return true;
}
void SetUseTestEnv(bool on) {
  TheSdk().Note([&](ZegoStandinRecord& r) { r.useTestEnv = on; });
}
void SetBusinessType(int type) {
  TheSdk().Note([&](ZegoStandinRecord& r) { r.businessType = type; });
}
bool InitSDK(unsigned int appId, unsigned char* sign, int signSize) { return TheSdk().Init(appId, sign, signSize); }
bool UnInitSDK() { return TheSdk().UnInit(); }
const char* GetSDKVersion() { return "1.0.0-room"; }
bool SetRoomCallback(IRoomCallback* cb) { return TheSdk().SetCallback(TheSdk().roomCallback_, cb); }
bool SetLivePlayerCallback(ILivePlayerCallback* cb) { return TheSdk().SetCallback(TheSdk().playerCallback_, cb); }
bool SetLivePublisherCallback(ILivePublisherCallback* cb) {
  return TheSdk().SetCallback(TheSdk().publisherCallback_, cb);
}

bool SetUser(const char* id, const char* name) { return TheSdk().SetUser(id, name); }
const char* GetUserID() { return TheSdk().UserId(); }
bool LoginRoom(const char* room, int role, const char*) {
  return role == 1 || role == 2 ? TheSdk().Login(room) : false;
}
bool LogoutRoom() { return TheSdk().Logout(); }

bool SetPublishStreamExtraInfo(const char* extra, int channel) { return channel == 0 && TheSdk().SetExtraInfo(extra); }
bool StartPublishing(const char*, const char* streamId, int, const char*) { return TheSdk().StartPublishing(streamId); }
bool StopPublishing(int, const char*, int) { return TheSdk().StopPublishing(); }
bool StartPlayingStream(const char* streamId, void*, const char*) { return TheSdk().Play(streamId, true); }
bool StopPlayingStream(const char* streamId) { return TheSdk().Play(streamId, false); }
bool SetPlayVolume(int volume, const char* streamId) { return TheSdk().SetPlayVolume(volume, streamId); }

AV::DeviceInfo* GetAudioDeviceList(AV::AudioDeviceType type, int& count) {
  count = 0;
  if (type != AV::AudioDevice_Input) return nullptr;
  return TheSdk().DeviceList(count);
}
void FreeDeviceList(AV::DeviceInfo* list) { delete[] list; }
bool SetAudioDevice(AV::AudioDeviceType type, const char* id) {
  return type == AV::AudioDevice_Input && TheSdk().SetAudioDevice(id);
}
void SetAudioDeviceMode(int mode) {
  TheSdk().Note([&](ZegoStandinRecord& r) { r.audioDeviceMode = mode; });
}

bool SetVideoCaptureResolution(int w, int h, int) {
  return TheSdk().SetSize(&ZegoStandinRecord::captureWidth, &ZegoStandinRecord::captureHeight, w, h);
}
bool SetVideoEncodeResolution(int w, int h, int) {
  return TheSdk().SetSize(&ZegoStandinRecord::encodeWidth, &ZegoStandinRecord::encodeHeight, w, h);
}
bool SetVideoBitrate(int bitrate, int) {
  return TheSdk().SetValue(&ZegoStandinRecord::videoBitrate, bitrate, 1, 50 << 20);
}
bool SetVideoFPS(int fps, int) { return TheSdk().SetValue(&ZegoStandinRecord::videoFps, fps, 1, 60); }
bool SetAudioChannelCount(int count) { return TheSdk().SetValue(&ZegoStandinRecord::audioChannels, count, 1, 2); }
bool SetAudioBitrate(int bitrate) {
  return TheSdk().SetValue(&ZegoStandinRecord::audioBitrate, bitrate, 8 << 10, 256 << 10);
}

bool SetVideoCaptureFactory(AVE::VideoCaptureFactory* factory, int channel) {
  return channel == 0 && TheSdk().SetFactory(factory);
}
bool EnableExternalRender(bool on, int type) { return type == 0 && TheSdk().EnableRender(on); }
void SetExternalRenderCallback(IZegoVideoRenderCallback* cb) { TheSdk().SetRenderCallback(cb); }

}  // namespace LIVEROOM
}  // namespace ZEGO

void zego_standin_set_recording_devices(const roomwire::IRecordingDeviceSource* source) {
  g_recordingDevices.store(source);
}

void zego_standin_record(ZegoStandinRecord* out) {
  if (out) TheSdk().Record(out);
}
