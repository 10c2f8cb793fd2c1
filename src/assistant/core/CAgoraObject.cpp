/*
 * Owns the process-wide engine and the wrapper around it, both created on first use and kept in
 * two globals without a lock. GetAgoraObject makes the pair and initializes the engine;
 * DestroyAgoraObject takes both down, after which GetAgoraObject or GetEngine would build anew.
 * ExistingEngine and GetParameters create nothing and answer null when there is no engine.
 */
#include "core/CAgoraObject.h"

#include <cstring>

#include "agora/AgoraStandin.h"
#include "core/CAgoraEngineEventHandler.h"
#include "core/CAssistConfig.h"
#include "core/CCaptureRecordingDevices.h"
#include "log.h"

namespace {

agora::rtc::IRtcEngine* g_engine = nullptr;
CAgoraObject* g_object = nullptr;

}  // namespace

CAgoraObject* CAgoraObject::GetAgoraObject() {
  if (!g_object) g_object = new CAgoraObject();
  agora::rtc::IRtcEngine* engine = GetEngine();
  g_object->appId_ = CAssistConfig::GetAgoraAppId().substr(0, 255);
  if (engine) {
    agora::rtc::RtcEngineContext context;
    context.eventHandler = CAgoraEngineEventHandler::Instance();
    // Points into the wrapper's own string, so the text outlives this call.
    context.appId = g_object->appId_.c_str();
    engine->initialize(context);
  }
  int build = 0;
  const char* version = getAgoraRtcEngineVersion(&build);
  LOGI("agora sdk. ver:%s.%d", version ? version : "", build);
  return g_object;
}

agora::rtc::IRtcEngine* CAgoraObject::GetEngine() {
  if (!g_engine) {
    agora_standin_set_recording_devices(&CCaptureRecordingDevices::Instance());
    g_engine = createAgoraRtcEngine();
  }
  return g_engine;
}

agora::rtc::IRtcEngine* CAgoraObject::ExistingEngine() { return g_engine; }

void CAgoraObject::DestroyAgoraObject() {
  // The wrapper goes first: its destructor releases the device list and manager obtained from the
  // engine.
  delete g_object;
  g_object = nullptr;
  if (g_engine) g_engine->release(false);
  g_engine = nullptr;
}

CAgoraObject::~CAgoraObject() {
  ReleaseDeviceList();
  if (deviceManager_) deviceManager_->release();
}

agora::rtc::IRtcEngineParameter* CAgoraObject::GetParameters() {
  void* p = nullptr;
  if (!g_engine || g_engine->queryInterface(agora::rtc::AGORA_IID_RTC_ENGINE_PARAMETER, &p) != 0) return nullptr;
  return static_cast<agora::rtc::IRtcEngineParameter*>(p);
}

void CAgoraObject::ReleaseDeviceList() {
  if (deviceList_) deviceList_->release();
  deviceList_ = nullptr;
}

// Selects the first device whose name contains the wanted text, so "USB" matches "Mic (USB
// Audio)", and device 0 when none does. A null or empty name reuses the stored one.
bool CAgoraObject::SelectRecordingDevice(const char* name) {
  if (!deviceManager_) {
    void* p = nullptr;
    if (g_engine && g_engine->queryInterface(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &p) == 0)
      deviceManager_ = static_cast<agora::rtc::IAudioDeviceManager*>(p);
  }
  if (deviceManager_ && !deviceList_) deviceList_ = deviceManager_->enumerateRecordingDevices();
  if (!deviceManager_ || !deviceList_) return false;
  if (name && *name) {
    // A repeated name returns before setDevice. A new one is stored before the search and stays
    // stored even if nothing matches.
    if (deviceName_ == name) return true;
    deviceName_ = std::string(name).substr(0, 255);
  }
  char deviceName[512] = {}, deviceId[512] = {};
  bool chosen = false;
  if (!deviceName_.empty()) {
    const int count = deviceList_->getCount();
    for (int i = 0; i < count && !chosen; ++i) {
      if (deviceList_->getDevice(i, deviceName, deviceId) == 0 && std::strstr(deviceName, deviceName_.c_str()))
        chosen = true;
    }
  }
  // After a match deviceId still holds that device, because the loop stops there; otherwise this
  // call overwrites it with device 0.
  if (!chosen && deviceList_->getDevice(0, deviceName, deviceId) != 0) return false;
  return deviceList_->setDevice(deviceId) == 0;
}
