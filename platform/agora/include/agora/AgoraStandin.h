// What only the stand-in offers: the recording devices the program hands it (the stand-in has no
// audio system of its own), and a record of what an engine was told and what it raised, for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "agora/AgoraRtc.h"
#include "roomservice/IRecordingDeviceSource.h"

struct AgoraStandinRecord {
  std::vector<std::string> callbacks;   // "onJoinChannelSuccess 7", "onUserJoined 9", "onLeaveChannel" ...
  std::string recordingDeviceId;        // the id setDevice chose last
  int applicationVolume = -1;           // the last setApplicationVolume (-1: never)
  bool peersMuted = false;              // "rtc.audio.mute_peers"
  std::map<unsigned, int> userVolumes;  // "che.audio.playout.uid.volume"
  int cameraIndex = 0;                  // "che.video.local.camera_index" (1024: the frame observer supplies pictures)
  std::string logFile;                  // "rtc.log_file"
  int profileWidth = 0, profileHeight = 0, profileFps = 0, profileKbps = 0;
  int audioProfile = -1, audioScenario = -1;
};

extern "C" AGORA_API void agora_standin_record(agora::rtc::IRtcEngine* engine, AgoraStandinRecord* out);

// The machine's recording devices, listed by every engine of the process before the settings' own
// (null: none). Any thread; an engine listing its devices meanwhile uses the old source or the new.
extern "C" AGORA_API void agora_standin_set_recording_devices(const roomwire::IRecordingDeviceSource* source);
