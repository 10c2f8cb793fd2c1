// The queue messages between the processes of the system (the desktop application "QuintarCam",
// the live assistant "CastHelper" and the game program "VantryGame"), and every payload record byte
// for byte. The payload sits at offset 528 of a QueueMessage (quorel/quorel.h). Integers are 32-bit
// little-endian; texts are NUL-terminated inside their fixed areas; a UTF-16 field is char16_t.
// The comment of an id gives its payload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorel/quorel.h"
#include "win32/base.h"

// Queue names (the owners' executable names).
#define ASSISTANT_QUEUE_NAME L"CastHelper"
#define GAME_QUEUE_NAME L"VantryGame"

constexpr int32_t MSG_ASSISTANT_CAMERA_OPEN = 4001;    // CameraOpenRecord
constexpr int32_t MSG_ASSISTANT_CAMERA_CLOSE = 4002;   // no payload
constexpr int32_t MSG_ASSISTANT_QUIT = 4003;           // no payload
constexpr int32_t MSG_ASSISTANT_HEARTBEAT = 4006;      // int32 web state
constexpr int32_t MSG_MEETING_JOIN = 4008;             // MeetingJoinRecord on the own queue; none to the application
constexpr int32_t MSG_MEETING_LEAVE = 4009;            // no payload
constexpr int32_t MSG_ASSISTANT_AR_GIFT = 4012;        // ArGiftRecord
constexpr int32_t MSG_ASSISTANT_3D_STREAM = 4013;      // int32 running (1 sets the flag)
constexpr int32_t MSG_PUSH_STREAM_START = 4014;        // PushStreamRecord
constexpr int32_t MSG_PUSH_STREAM_STOP = 4015;         // no payload
constexpr int32_t MSG_ASSISTANT_CAMERA_CONFIG = 4021;  // CameraConfigRecord
constexpr int32_t MSG_GAME_REBROADCAST_START = 4022;   // RECT: int32 left, top, right, bottom
constexpr int32_t MSG_GAME_REBROADCAST_STOP = 4023;    // no payload
constexpr int32_t MSG_VIDEO_LAYOUT = 4024;             // int32 layout, int32 user count
constexpr int32_t MSG_VIDEO_MASTER = 4025;             // int32 uid
constexpr int32_t MSG_AUDIO_VOLUME = 4026;             // int32 uid, int32 volume
constexpr int32_t MSG_MEETING_JOIN_SUCCESS = 4028;     // uint32 own uid
constexpr int32_t MSG_MEETING_REJOIN_SUCCESS = 4029;   // uint32 own uid
constexpr int32_t MSG_MEETING_LEAVE_SUCCESS = 4030;    // no payload
constexpr int32_t MSG_REMOTE_USER_JOIN = 4031;         // uint32 uid
constexpr int32_t MSG_REMOTE_USER_LEAVE = 4032;        // uint32 uid
constexpr int32_t MSG_MEETING_PUBLISH_START = 4033;    // no payload
constexpr int32_t MSG_LOGIN_ROOM_FAILURE = 4034;       // int32 error code
constexpr int32_t MSG_GUIDANCE_ALL_LAYOUT = 4035;      // no payload
constexpr int32_t MSG_VIDEO_RECT = 4036;               // MeetingJoinRecord (user rectangles only)
constexpr int32_t MSG_ASSISTANT_AR = 4039;          // int32 playing (1 plays) to the application; none on the own queue
constexpr int32_t MSG_FLASH_OPERATION = 4040;       // FlashOperationRecord
constexpr int32_t MSG_FLASH_OPERATION_STOP = 4041;  // PlaySourceKey
constexpr int32_t MSG_FLASH_OPTIONS = 4042;         // PlaySourceOption
constexpr int32_t MSG_ASSISTANT_COCOS_START = 4043;    // GameLaunchRecord to the game; none to the application
constexpr int32_t UWM_STREAMS_ASSISTANT_END = 4044;    // GameLaunchRecord to the game; none to the application
constexpr int32_t MSG_PARTNER_LAYOUT = 5001;           // PartnerLayoutRecord
constexpr int32_t MSG_PARTNER_SYSTEM_INFO = 5002;      // the system information text
constexpr int32_t MSG_PARTNER_LENSFEED_TYPE = 5003;    // int32 flag
constexpr int32_t MSG_PARTNER_HEARTBEAT = 5004;        // int32
constexpr int32_t MSG_PARTNER_GUIDANCE_LAYOUT = 5006;  // GuidanceRectRecord
constexpr int32_t MSG_PARTNER_FACE_INFO = 5007;        // 144 bytes of face-tracking data, int32 width, height
constexpr int32_t MSG_ASSISTANT_SIGNAL = 10001;        // int32 signal number

// A per-user rectangle of the assistant's picture (also inside the meeting records).
struct UserRect {
  uint32_t uid = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  uint8_t visible = 0;
  uint8_t border = 0;
  uint8_t padding[2] = {};
  int32_t kind = 0;
};
static_assert(sizeof(UserRect) == 28);
static_assert(offsetof(UserRect, visible) == 20 && offsetof(UserRect, kind) == 24);

// 4001.
struct CameraOpenRecord {
  char device[256] = {};
  int32_t width = 960;
  int32_t height = 720;
  int32_t fps = 15;
};
static_assert(sizeof(CameraOpenRecord) == 268);
static_assert(offsetof(CameraOpenRecord, width) == 256 && offsetof(CameraOpenRecord, fps) == 264);

// 4021, both ways. The default record is what a value-initialised one holds.
struct CameraConfigRecord {
  char16_t name[256] = {};
  int32_t reserved = 0;
  int32_t width = 1;
  int32_t height = 1;
  int32_t fps = 15;
};
static_assert(sizeof(CameraConfigRecord) == 528);
static_assert(offsetof(CameraConfigRecord, reserved) == 512 && offsetof(CameraConfigRecord, width) == 516 &&
              offsetof(CameraConfigRecord, height) == 520 && offsetof(CameraConfigRecord, fps) == 524);

// 4008 (and 4036, which fills only the user rectangles and their count).
struct MeetingJoinRecord {
  char channel[64] = {};
  int32_t uid = 0;
  int32_t duration = 0;
  int32_t layout = 0;
  int32_t user_num = 0;
  uint8_t reserved1[256] = {};
  int32_t reserved2[2] = {};
  int32_t fps = 0;
  char audio_device[256] = {};
  int32_t reserved3[2] = {};
  int32_t master = 0;
  int32_t volume = 0;
  int32_t quality = 0;
  int32_t half_screen = 0;
  // The join request's form: 210 when it carried "half_screen", else 200 (0 in 4036). Carried in
  // the record so that each join is handled with its own request's value.
  int32_t request_version = 0;
  UserRect users[4];
  int32_t user_count = 0;
  int32_t vendor = 0;
};
static_assert(sizeof(MeetingJoinRecord) == 752);
static_assert(offsetof(MeetingJoinRecord, uid) == 64 && offsetof(MeetingJoinRecord, user_num) == 76 &&
              offsetof(MeetingJoinRecord, reserved2) == 336 && offsetof(MeetingJoinRecord, fps) == 344 &&
              offsetof(MeetingJoinRecord, audio_device) == 348 && offsetof(MeetingJoinRecord, master) == 612 &&
              offsetof(MeetingJoinRecord, volume) == 616 && offsetof(MeetingJoinRecord, quality) == 620 &&
              offsetof(MeetingJoinRecord, half_screen) == 624 && offsetof(MeetingJoinRecord, request_version) == 628 &&
              offsetof(MeetingJoinRecord, users) == 632 && offsetof(MeetingJoinRecord, user_count) == 744 &&
              offsetof(MeetingJoinRecord, vendor) == 748);

// 4012, both ways (UTF-8 url on the own queue, the ANSI code page towards the desktop application).
// A receiver trusts neither the url's terminator nor the padding.
struct ArGiftRecord {
  char url[256] = {};
  int32_t play_num = 0;  // 0 stops the running gift; n > 0 plays it n times
  uint8_t is_play = 0;   // non-zero: unpack and play; 0: download only
  uint8_t padding[3] = {};
};
static_assert(sizeof(ArGiftRecord) == 264);
static_assert(offsetof(ArGiftRecord, play_num) == 256 && offsetof(ArGiftRecord, is_play) == 260);

// 4014.
struct PushStreamRecord {
  char video_device[256] = {};
  int32_t width = 960;
  int32_t height = 720;
  int32_t fps = 15;
  char audio_device[256] = {};
  int32_t reserved[2] = {};
  char url[256] = {};
  char roomid[32] = {};
  int32_t video_bitrate = 0;
  int32_t audio_bitrate = 0;
  int32_t gop = 0;
  int32_t logo_x = 0;
  int32_t logo_y = 0;
  int32_t is_3d = 0;
  uint8_t gpu = 1;
  uint8_t padding[3] = {};
};
static_assert(sizeof(PushStreamRecord) == 848);
static_assert(offsetof(PushStreamRecord, width) == 256 && offsetof(PushStreamRecord, audio_device) == 268 &&
              offsetof(PushStreamRecord, reserved) == 524 && offsetof(PushStreamRecord, url) == 532 &&
              offsetof(PushStreamRecord, roomid) == 788 && offsetof(PushStreamRecord, video_bitrate) == 820 &&
              offsetof(PushStreamRecord, logo_x) == 832 && offsetof(PushStreamRecord, is_3d) == 840 &&
              offsetof(PushStreamRecord, gpu) == 844);

// 4040.
struct FlashOperationRecord {
  char url[256] = {};
  char key[256] = {};
  char16_t local_path[128] = {};
  uint8_t reserved[256] = {};
  int32_t move_direction = 0;
  int32_t start_x = 0;
  int32_t start_y = 0;
  int32_t file_type = 0;
  int32_t move_rect[4] = {};
  int32_t move_step = 0;
  int32_t play_count = 0;
  uint8_t view_to_other = 0;
  uint8_t is_play = 0;
  uint8_t padding[2] = {};
};
static_assert(sizeof(FlashOperationRecord) == 1068);
static_assert(offsetof(FlashOperationRecord, local_path) == 512 && offsetof(FlashOperationRecord, reserved) == 768 &&
              offsetof(FlashOperationRecord, move_direction) == 1024 &&
              offsetof(FlashOperationRecord, file_type) == 1036 && offsetof(FlashOperationRecord, move_rect) == 1040 &&
              offsetof(FlashOperationRecord, move_step) == 1056 && offsetof(FlashOperationRecord, play_count) == 1060 &&
              offsetof(FlashOperationRecord, view_to_other) == 1064 && offsetof(FlashOperationRecord, is_play) == 1065);

// 4041.
struct PlaySourceKey {
  char key[125] = {};
};
static_assert(sizeof(PlaySourceKey) == 125);

// 4042.
struct PlaySourceOption {
  char key[256] = {};
  char text[256] = {};
  int32_t value = 0;
  int32_t kind = 0;
};
static_assert(sizeof(PlaySourceOption) == 520);
static_assert(offsetof(PlaySourceOption, value) == 512 && offsetof(PlaySourceOption, kind) == 516);

// 4043 and 4044 to the game queue.
struct GameLaunchRecord {
  char game_type[256] = {};
  char token_url[256] = {};
  char openfire_url[256] = {};
  int32_t uid = 0;
};
static_assert(sizeof(GameLaunchRecord) == 772);
static_assert(offsetof(GameLaunchRecord, openfire_url) == 512 && offsetof(GameLaunchRecord, uid) == 768);

// 5001 from the desktop application: its engine's layout mode and main rectangle.
struct PartnerLayoutRecord {
  int32_t mode = 0;
  RECT rect{};
};
static_assert(sizeof(PartnerLayoutRecord) == 20);
static_assert(offsetof(PartnerLayoutRecord, rect) == 4);

// MSG_PARTNER_FACE_INFO: the engine's face-tracking data, then the main rectangle's size.
struct PartnerFaceInfoRecord {
  uint8_t faceData[144] = {};
  int32_t width = 0;
  int32_t height = 0;
};
static_assert(sizeof(PartnerFaceInfoRecord) == 152);
static_assert(offsetof(PartnerFaceInfoRecord, width) == 144);

// 5006 from the desktop application: one guidance rectangle; only the first byte of `visible`
// counts (non-zero: shown).
struct GuidanceRectRecord {
  int32_t index = 0;
  uint8_t visible[4] = {};
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
};
static_assert(sizeof(GuidanceRectRecord) == 24);
static_assert(offsetof(GuidanceRectRecord, x) == 8 && offsetof(GuidanceRectRecord, h) == 20);

// Every record fits the queue's payload area.
static_assert(sizeof(FlashOperationRecord) <= kQueuePayloadMax && sizeof(PushStreamRecord) <= kQueuePayloadMax &&
              sizeof(MeetingJoinRecord) <= kQueuePayloadMax && sizeof(GameLaunchRecord) <= kQueuePayloadMax &&
              sizeof(CameraConfigRecord) <= kQueuePayloadMax);
