// The stand-in engine. One connection to the room service per engine; the receive thread raises
// the events and hands remote pictures to the frame observer; the worker thread connects, sends
// everything the engine tells the service, pulls the pictures to send at the profile's rate and,
// when the service drops the connection while in a channel, connects and joins again (then raising
// onRejoinChannelSuccess). So joinChannel and leaveChannel return at once, whatever the service
// does: their outcome comes as an event, and a connection that cannot be made is tried again.
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "agora/AgoraRtc.h"
#include "agora/AgoraStandin.h"
#include "roomservice/RecordingDevices.h"
#include "roomservice/RoomClient.h"
#include "roomservice/SdkLog.h"
#include "win32/json_read.h"

using namespace agora;
using namespace agora::rtc;

namespace {

using Clock = std::chrono::steady_clock;

class Engine;

// The program's recording devices, for every engine of the process.
std::atomic<const roomwire::IRecordingDeviceSource*> g_recordingDevices{nullptr};

class DeviceCollection final : public IAudioDeviceCollection {
 public:
  DeviceCollection(Engine* engine, std::vector<roomwire::RecordingDevice> devices)
      : engine_(engine), devices_(std::move(devices)) {}
  int getCount() override { return static_cast<int>(devices_.size()); }
  int getDevice(int index, char name[512], char id[512]) override {
    if (index < 0 || index >= getCount()) return -ERR_INVALID_ARGUMENT;
    std::snprintf(name, 512, "%s", devices_[static_cast<size_t>(index)].name.c_str());
    std::snprintf(id, 512, "%s", devices_[static_cast<size_t>(index)].id.c_str());
    return 0;
  }
  int setDevice(const char id[512]) override;
  int setApplicationVolume(unsigned int volume) override;
  void release() override { delete this; }

 private:
  Engine* engine_;
  std::vector<roomwire::RecordingDevice> devices_;
};

class Engine final : public IRtcEngine2,
                     public IRtcEngineParameter,
                     public IAudioDeviceManager,
                     public media::IMediaEngine {
 public:
  Engine() : worker_([this] { Work(); }) {}

  // ---- IRtcEngine
  int initialize(const RtcEngineContext& context) override {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = context.eventHandler;
    appId_ = context.appId ? context.appId : "";
    settings_ = roomwire::RoomSettings::Load();
    initialized_ = true;
    return 0;
  }
  void release(bool) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      inChannel_ = false;
    }
    // Neither a connection being made nor a send waiting on the service holds the worker up.
    client_.Cancel();
    client_.Close();
    wake_.notify_all();
    worker_.join();
    client_.Close();
    delete this;
  }
  int setChannelProfile(int profile) override {
    return initialized_ && (profile == 0 || profile == 1) ? 0 : -ERR_NOT_INITIALIZED;
  }
  int setClientRole(int role) override { return initialized_ && (role == 1 || role == 2) ? 0 : -ERR_NOT_INITIALIZED; }
  int enableVideo() override { return initialized_ ? 0 : -ERR_NOT_INITIALIZED; }
  int stopPreview() override { return 0; }
  int joinChannel(const char*, const char* channel, const char*, uid_t uid) override {
    if (!initialized_) return -ERR_NOT_INITIALIZED;
    if (!channel || !*channel) return -ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(mutex_);
    if (inChannel_) return -ERR_REFUSED;
    channel_ = channel;
    uid_ = uid;
    rejoining_ = false;
    joinConfirmed_ = false;
    inChannel_ = true;
    if (connected_)
      outbox_.push_back(JoinMessage());
    else
      wantConnection_ = true;
    wake_.notify_all();
    return 0;
  }
  int leaveChannel() override {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool was = inChannel_;
    inChannel_ = false;
    remotes_.clear();
    if (!was) return 0;
    if (connected_) {
      outbox_.push_back(roomwire::Writer(roomwire::kLeave).Done());
      leavePending_ = true;
    } else {
      // Not in the service's room (the connection is still being made, or was refused): the attempt
      // under way ends and the leave is confirmed at once.
      wantConnection_ = false;
      client_.Cancel();
      confirmLeave_ = true;
    }
    wake_.notify_all();
    return 0;
  }
  int setVideoProfile(int profile, bool swap) override {
    int w, h, fps = 15, kbps;
    switch (profile) {
      case 10:
        w = 240;
        h = 180;
        kbps = 120;
        break;
      case 40:
        w = 640;
        h = 360;
        kbps = 800;
        break;
      case 1023:
        w = 424;
        h = 240;
        kbps = 220;
        break;
      default:
        return -ERR_INVALID_ARGUMENT;
    }
    if (swap) std::swap(w, h);
    return setVideoProfileEx(w, h, fps, kbps);
  }
  int setVideoProfileEx(int width, int height, int fps, int kbps) override {
    // A size the room service does not carry would send no picture at all.
    if (!roomwire::PictureSizeCarried(width, height) || fps <= 0 || fps > 60) return -ERR_INVALID_ARGUMENT;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      record_.profileWidth = width;
      record_.profileHeight = height;
      record_.profileFps = fps;
      record_.profileKbps = kbps;
    }
    wake_.notify_all();  // the worker may be waiting for a profile before it captures
    return 0;
  }
  int setAudioProfile(int profile, int scenario) override {
    if (profile < 0 || profile > 5 || scenario < 0 || scenario > 5) return -ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(mutex_);
    record_.audioProfile = profile;
    record_.audioScenario = scenario;
    return 0;
  }
  int queryInterface(INTERFACE_ID_TYPE iid, void** inter) override {
    if (!inter) return -ERR_INVALID_ARGUMENT;
    switch (iid) {
      case AGORA_IID_AUDIO_DEVICE_MANAGER:
        *inter = static_cast<IAudioDeviceManager*>(this);
        return 0;
      case AGORA_IID_RTC_ENGINE_PARAMETER:
        *inter = static_cast<IRtcEngineParameter*>(this);
        return 0;
      case AGORA_IID_MEDIA_ENGINE:
        *inter = static_cast<media::IMediaEngine*>(this);
        return 0;
    }
    *inter = nullptr;
    return -ERR_INVALID_ARGUMENT;
  }

  // ---- IRtcEngineParameter
  int setParameters(const char* text) override {
    Json::Value root;
    if (!ParseJsonText(text ? text : "", &root) || !root.isObject()) return -ERR_INVALID_ARGUMENT;
    std::unique_lock<std::mutex> lock(mutex_);
    if (root["che.video.local.camera_index"].isInt()) {
      record_.cameraIndex = root["che.video.local.camera_index"].asInt();
      // The worker may be waiting for the external camera before it captures.
      lock.unlock();
      wake_.notify_all();
      lock.lock();
    }
    const Json::Value& volume = root["che.audio.playout.uid.volume"];
    if (volume.isObject()) {
      if (!volume["uid"].isUInt() || !volume["volume"].isInt() || volume["volume"].asInt() < 0 ||
          volume["volume"].asInt() > 100)
        return -ERR_INVALID_ARGUMENT;
      record_.userVolumes[volume["uid"].asUInt()] = volume["volume"].asInt();
    }
    return 0;
  }
  int setBool(const char* key, bool value) override {
    if (!key || std::strcmp(key, "rtc.audio.mute_peers") != 0) return -ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(mutex_);
    record_.peersMuted = value;
    return 0;
  }
  int setString(const char* key, const char* value) override {
    if (!key || !value || std::strcmp(key, "rtc.log_file") != 0) return -ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(mutex_);
    record_.logFile = value;
    return 0;
  }

  // ---- IAudioDeviceManager (the parameter, device-manager and media faces live as long as the
  // engine; their release does nothing)
  IAudioDeviceCollection* enumerateRecordingDevices() override {
    roomwire::RoomSettings settings;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      settings = settings_;
    }
    // The program's source is called without the engine's lock.
    return new DeviceCollection(this, roomwire::ListRecordingDevices(g_recordingDevices.load(), settings));
  }
  void release() override {}

  // ---- IMediaEngine
  int registerVideoFrameObserver(media::IVideoFrameObserver* observer) override {
    // Taken by every observer call: when this returns, the old observer is not running.
    std::lock_guard<std::mutex> lock(observerLock_);
    observer_ = observer;
    return 0;
  }

  void Record(AgoraStandinRecord* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    *out = record_;
  }
  void SetDevice(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    record_.recordingDeviceId = id;
  }
  void SetApplicationVolume(int v) {
    std::lock_guard<std::mutex> lock(mutex_);
    record_.applicationVolume = v;
  }

 private:
  ~Engine() override = default;

  // Without the engine's lock.
  template <typename F>
  void Raise(const std::string& what, F call) {
    IRtcEngineEventHandler* handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      record_.callbacks.push_back(what);
      roomwire::AppendSdkLog(record_.logFile, what);
      handler = handler_;
    }
    if (handler) call(handler);
  }

  std::vector<uint8_t> JoinMessage() const {
    return roomwire::Writer(roomwire::kJoin).Text(channel_).I32(static_cast<int32_t>(uid_)).Done();
  }

  // Worker, without the engine's lock: connects and shows the app id (within the client's bounds;
  // a leave or release ends it at once).
  roomwire::RoomClient::OpenResult Connect() {
    const std::vector<uint8_t> noSign;
    return client_.Open(
        settings_, roomwire::kVendorAgora, appId_, noSign,
        [this](uint32_t type, const std::vector<uint8_t>& payload) { OnMessage(type, payload); },
        [this] {
          std::lock_guard<std::mutex> lock(mutex_);
          lost_ = true;
          wake_.notify_all();
        });
  }

  void OnMessage(uint32_t type, const std::vector<uint8_t>& payload) {
    roomwire::Reader r(payload.data(), payload.size());
    switch (type) {
      case roomwire::kJoined: {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool rejoin = rejoining_;
        joinConfirmed_ = true;
        const std::string channel = channel_;
        const uid_t uid = uid_;
        std::set<uid_t> present;
        const uint32_t count = r.U32();
        for (uint32_t i = 0; i < count && r.ok(); ++i) {
          present.insert(static_cast<uid_t>(r.I32()));
          r.U8();
          r.Text();
        }
        std::vector<uid_t> gone, fresh;
        for (uid_t u : remotes_)
          if (!present.count(u)) gone.push_back(u);
        for (uid_t u : present)
          if (!remotes_.count(u)) fresh.push_back(u);
        remotes_ = present;
        lock.unlock();
        if (rejoin)
          Raise("onRejoinChannelSuccess " + std::to_string(uid),
                [&](IRtcEngineEventHandler* h) { h->onRejoinChannelSuccess(channel.c_str(), uid, 0); });
        else
          Raise("onJoinChannelSuccess " + std::to_string(uid),
                [&](IRtcEngineEventHandler* h) { h->onJoinChannelSuccess(channel.c_str(), uid, 0); });
        for (uid_t u : gone)
          Raise("onUserOffline " + std::to_string(u),
                [&](IRtcEngineEventHandler* h) { h->onUserOffline(u, USER_OFFLINE_DROPPED); });
        for (uid_t u : fresh)
          Raise("onUserJoined " + std::to_string(u), [&](IRtcEngineEventHandler* h) { h->onUserJoined(u, 0); });
        break;
      }
      case roomwire::kMemberJoined: {
        const uid_t u = static_cast<uid_t>(r.I32());
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (!inChannel_ || !remotes_.insert(u).second) break;
        }
        Raise("onUserJoined " + std::to_string(u), [&](IRtcEngineEventHandler* h) { h->onUserJoined(u, 0); });
        break;
      }
      case roomwire::kMemberLeft: {
        const uid_t u = static_cast<uid_t>(r.I32());
        const auto reason = r.I32() == roomwire::kLeftDropped ? USER_OFFLINE_DROPPED : USER_OFFLINE_QUIT;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (!remotes_.erase(u)) break;
        }
        Raise("onUserOffline " + std::to_string(u), [&](IRtcEngineEventHandler* h) { h->onUserOffline(u, reason); });
        break;
      }
      case roomwire::kLeft: {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          leavePending_ = false;
        }
        Raise("onLeaveChannel", [](IRtcEngineEventHandler* h) { h->onLeaveChannel(RtcStats{}); });
        break;
      }
      case roomwire::kRemoteFrame: {
        const uid_t u = static_cast<uid_t>(r.I32());
        const uint32_t format = r.U32();
        const int w = r.I32(), h = r.I32();
        size_t n = 0;
        uint8_t* bytes = const_cast<uint8_t*>(r.Bytes(&n));
        if (!bytes || format != roomwire::kFormatI420 || n != roomwire::PictureBytes(format, w, h)) break;
        media::VideoFrame frame;
        frame.width = w;
        frame.height = h;
        frame.yStride = w;
        frame.uStride = frame.vStride = (w + 1) / 2;
        frame.yBuffer = bytes;
        frame.uBuffer = bytes + static_cast<size_t>(w) * h;
        frame.vBuffer = static_cast<uint8_t*>(frame.uBuffer) + static_cast<size_t>(frame.uStride) * ((h + 1) / 2);
        frame.renderTimeMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
        std::lock_guard<std::mutex> lock(observerLock_);
        if (observer_) observer_->onRenderVideoFrame(u, frame);
        break;
      }
      default:
        break;
    }
  }

  // Pulls a picture from the observer at the profile's rate while in a channel and sends it.
  void SendCapturedFrame(int w, int h) {
    const size_t n = roomwire::PictureBytes(roomwire::kFormatI420, w, h);
    if (captureBuffer_.size() != n) captureBuffer_.assign(n, 0);
    media::VideoFrame frame;
    frame.width = w;
    frame.height = h;
    frame.yStride = w;
    frame.uStride = frame.vStride = (w + 1) / 2;
    frame.yBuffer = captureBuffer_.data();
    frame.uBuffer = captureBuffer_.data() + static_cast<size_t>(w) * h;
    frame.vBuffer = static_cast<uint8_t*>(frame.uBuffer) + static_cast<size_t>(frame.uStride) * ((h + 1) / 2);
    {
      std::lock_guard<std::mutex> lock(observerLock_);
      if (!observer_ || !observer_->onCaptureVideoFrame(frame)) return;
    }
    client_.Send(roomwire::Writer(roomwire::kFrame)
                     .U32(roomwire::kFormatI420)
                     .I32(w)
                     .I32(h)
                     .Bytes(captureBuffer_.data(), n)
                     .Done());
  }

  void Work() {
    using Result = roomwire::RoomClient::OpenResult;
    std::unique_lock<std::mutex> lock(mutex_);
    auto next = Clock::now();
    int failedConnects = 0;
    while (!stop_) {
      if (lost_) {
        lost_ = false;
        connected_ = false;
        outbox_.clear();
        lock.unlock();
        client_.Close();
        lock.lock();
        // A leave the service can no longer confirm is confirmed here.
        if (leavePending_) {
          leavePending_ = false;
          confirmLeave_ = true;
        }
        if (inChannel_ && !wantConnection_) {
          wantConnection_ = true;
          rejoining_ = joinConfirmed_;
          lock.unlock();
          Raise("onConnectionLost", [](IRtcEngineEventHandler* h) { h->onConnectionLost(); });
          lock.lock();
        }
        continue;
      }
      if (confirmLeave_) {
        confirmLeave_ = false;
        lock.unlock();
        Raise("onLeaveChannel", [](IRtcEngineEventHandler* h) { h->onLeaveChannel(RtcStats{}); });
        lock.lock();
        continue;
      }
      if (wantConnection_ && inChannel_) {
        client_.Resume();
        lock.unlock();
        const Result result = Connect();
        lock.lock();
        if (result == Result::kOk) {
          failedConnects = 0;
          connected_ = true;
          // Left meanwhile: the connection waits for the next join.
          if (wantConnection_ && inChannel_) outbox_.push_front(JoinMessage());
          wantConnection_ = false;
        } else if (result == Result::kRefused) {
          wantConnection_ = false;
          lock.unlock();
          Raise("onError " + std::to_string(ERR_INVALID_APP_ID), [](IRtcEngineEventHandler* h) {
            h->onError(ERR_INVALID_APP_ID, "the room service refused the app id");
          });
          lock.lock();
        } else if (result == Result::kUnreachable) {
          // The service is away (restarting) or does not answer: tried again shortly, said once.
          if (failedConnects++ == 0) {
            lock.unlock();
            Raise("onConnectionLost", [](IRtcEngineEventHandler* h) { h->onConnectionLost(); });
            lock.lock();
          }
          wake_.wait_for(lock, std::chrono::milliseconds(500),
                         [this] { return stop_ || !inChannel_ || !wantConnection_; });
        }
        continue;
      }
      if (!outbox_.empty()) {
        const std::vector<uint8_t> message = std::move(outbox_.front());
        outbox_.pop_front();
        lock.unlock();
        // A send that fails shuts the connection down, and its end comes as a loss; one that finds
        // no connection counts as one at once.
        const bool sent = client_.Send(message);
        const bool open = client_.IsOpen();
        lock.lock();
        if (!sent && !open) lost_ = true;
        continue;
      }
      const bool capturing = inChannel_ && connected_ && record_.cameraIndex == 1024 && record_.profileWidth > 0;
      if (capturing && Clock::now() >= next) {
        const int w = record_.profileWidth, h = record_.profileHeight;
        next = Clock::now() + std::chrono::milliseconds(1000 / std::max(1, record_.profileFps));
        lock.unlock();
        SendCapturedFrame(w, h);
        lock.lock();
        continue;
      }
      if (capturing)
        wake_.wait_until(lock, next);
      else
        wake_.wait(lock);
    }
  }

  std::mutex mutex_;  // every field below but the client, the capture buffer and the observer
  std::condition_variable wake_;
  IRtcEngineEventHandler* handler_ = nullptr;
  std::string appId_;
  roomwire::RoomSettings settings_;
  std::atomic<bool> initialized_{false};
  bool stop_ = false;
  bool inChannel_ = false;                   // joinChannel, and no leaveChannel since
  bool connected_ = false;                   // the worker holds a connection the service admitted
  bool wantConnection_ = false;              // the worker is to connect and join
  bool lost_ = false;                        // the connection ended without Close
  bool rejoining_ = false;                   // the next join the service confirms is a rejoin
  bool joinConfirmed_ = false;               // the service confirmed a join since joinChannel
  bool leavePending_ = false;                // a leave went out and the service has not confirmed it
  bool confirmLeave_ = false;                // the worker is to confirm a leave itself
  std::deque<std::vector<uint8_t>> outbox_;  // for the service, in order, before any picture
  std::string channel_;
  uid_t uid_ = 0;
  std::set<uid_t> remotes_;
  AgoraStandinRecord record_;
  roomwire::RoomClient client_;
  std::vector<uint8_t> captureBuffer_;  // worker thread only
  std::mutex observerLock_;
  media::IVideoFrameObserver* observer_ = nullptr;
  std::thread worker_;  // last: starts once everything above exists
};

int DeviceCollection::setDevice(const char id[512]) {
  for (const auto& d : devices_) {
    if (d.id == id) {
      engine_->SetDevice(d.id);
      return 0;
    }
  }
  return -ERR_INVALID_ARGUMENT;
}

int DeviceCollection::setApplicationVolume(unsigned int volume) {
  if (volume > 255) return -ERR_INVALID_ARGUMENT;
  engine_->SetApplicationVolume(static_cast<int>(volume));
  return 0;
}

}  // namespace

extern "C" AGORA_API IRtcEngine* createAgoraRtcEngine() { return new Engine(); }

extern "C" AGORA_API const char* getAgoraRtcEngineVersion(int* build) {
  if (build) *build = 1;
  return "2.0.0-room";
}

extern "C" AGORA_API void agora_standin_set_recording_devices(const roomwire::IRecordingDeviceSource* source) {
  g_recordingDevices.store(source);
}

extern "C" AGORA_API void agora_standin_record(IRtcEngine* engine, AgoraStandinRecord* out) {
  if (engine && out) static_cast<Engine*>(static_cast<IRtcEngine2*>(engine))->Record(out);
}
