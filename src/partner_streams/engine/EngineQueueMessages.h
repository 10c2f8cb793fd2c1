// Queue messages between the desktop application (through the engine) and the live assistant: the
// ids the engine acts on and the camera configuration record of message 4021. The payload sits at
// offset 528 of a QueueMessage (quorel/quorel.h); each id has a fixed layout and the shortest
// payload the engine accepts for it is given below. Little-endian, 32-bit integers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorel/quorel.h"

constexpr int32_t MSG_MEETING_JOIN = 4008;              // no payload
constexpr int32_t MSG_ASSISTANT_AR_GIFT = 4012;         // ArGiftRecord (264)
constexpr int32_t MSG_ASSISTANT_3D_STREAM = 4013;       // int32 running (1 sets the flag)
constexpr int32_t MSG_ASSISTANT_CAMERA_CONFIG = 4021;   // CameraConfigRecord (528)
constexpr int32_t MSG_GAME_REBROADCAST_START = 4022;    // RECT: int32 left, top, right, bottom
constexpr int32_t MSG_GAME_REBROADCAST_STOP = 4023;     // no payload
constexpr int32_t MSG_GUIDANCE_ALL_LAYOUT = 4035;       // no payload
constexpr int32_t MSG_ASSISTANT_AR = 4039;              // int32 playing (1 plays)
constexpr int32_t MSG_ASSISTANT_COCOS_START = 4043;     // no payload
constexpr int32_t UWM_STREAMS_ASSISTANT_END = 4044;     // no payload (the game ended)

// Payload of message 4021 and the argument of CSorvelStreams::UpdateCameraConfig. The default
// record is what a value-initialised one holds.
struct CameraConfigRecord {
  char16_t name[256] = {};  // UTF-16, zero-terminated; the engine does not read it
  int32_t reserved = 0;
  int32_t width = 1;
  int32_t height = 1;
  int32_t fps = 15;
};
static_assert(sizeof(CameraConfigRecord) == 528);
static_assert(offsetof(CameraConfigRecord, reserved) == 512 && offsetof(CameraConfigRecord, width) == 516 &&
              offsetof(CameraConfigRecord, height) == 520 && offsetof(CameraConfigRecord, fps) == 524);
static_assert(sizeof(CameraConfigRecord) <= kQueuePayloadMax);
