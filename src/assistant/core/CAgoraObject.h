// The process-wide wrapper around the co-hosting engine of the Agora backend: it makes and
// initialises the engine and keeps the audio-device manager, the recording-device list, the channel
// of the last join and the recording-device name asked for last. Made by the first meeting manager
// and destroyed with each one (DestroyAgoraObject). Control thread only.
#pragma once

#include <string>

#include "agora/AgoraRtc.h"

class CAgoraObject {
 public:
  // Makes the wrapper and the engine when missing, and initialises the engine with the app id and
  // the event handler (on every call: each manager initialises it again).
  static CAgoraObject* GetAgoraObject();
  // The engine, made when missing; null when it cannot be made.
  static agora::rtc::IRtcEngine* GetEngine();
  // The engine if one exists; makes none (for what is torn down after the engine was released).
  static agora::rtc::IRtcEngine* ExistingEngine();
  // Releases the engine (asynchronously) and deletes the wrapper; both are made anew later.
  static void DestroyAgoraObject();

  // The parameter face of the engine, or null.
  agora::rtc::IRtcEngineParameter* GetParameters();
  // Selects the recording device whose name contains `name` (the stored name when empty; device 0
  // when none contains it); true when the engine accepted the choice. A name equal to the stored one
  // returns true at once.
  bool SelectRecordingDevice(const char* name);
  // Releases the recording-device list, so the next selection enumerates again.
  void ReleaseDeviceList();
  // The recording-device name asked for last (empty: none yet).
  const std::string& DeviceName() const { return deviceName_; }
  agora::rtc::IAudioDeviceCollection* DeviceList() { return deviceList_; }

  std::string channel;
  bool videoEnabled = false;

 private:
  CAgoraObject() = default;
  ~CAgoraObject();

  std::string appId_;
  agora::rtc::IAudioDeviceManager* deviceManager_ = nullptr;
  agora::rtc::IAudioDeviceCollection* deviceList_ = nullptr;
  std::string deviceName_;
};
