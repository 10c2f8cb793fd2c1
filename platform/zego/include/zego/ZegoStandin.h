// What only the stand-in offers: a record of what the SDK was told and what it raised, for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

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
