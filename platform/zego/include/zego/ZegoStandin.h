// What only the stand-in offers: the recording devices the program hands it (the stand-in has no
// audio system of its own), and a record of what the SDK was told and what it raised, for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "roomservice/IRecordingDeviceSource.h"
#include "zego/ZegoLiveRoom.h"

struct ZegoStandinRecord {
  std::vector<std::string> callbacks;  // "OnLoginRoom 0 7", "OnLogoutRoom 0 7", "OnDisconnect 7" ...
  std::string logDir;
  bool useTestEnv = true;
  int businessType = -1;
  std::string audioDeviceId;  // the last SetAudioDevice (empty: never)
  int audioDeviceMode = -1;
  std::map<std::string, int> playVolumes;  // by stream id; "" for the volume of every stream
  std::vector<std::string> playing;        // the streams played now
  int captureWidth = 0, captureHeight = 0, encodeWidth = 0, encodeHeight = 0, videoBitrate = 0, videoFps = 0;
  int audioChannels = 0, audioBitrate = 0;
  bool captureStarted = false;  // between AllocateAndStart and StopAndDeAllocate
  int framesSent = 0;
};

ZEGO_API void zego_standin_record(ZegoStandinRecord* out);

// The machine's recording devices, listed before the settings' own (null: none). Any thread; a
// device list made meanwhile uses the old source or the new.
ZEGO_API void zego_standin_set_recording_devices(const roomwire::IRecordingDeviceSource* source);
