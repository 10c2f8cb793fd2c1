// The camera, meeting and co-host routes: "/lensfeed", "/meeting", "/video/layout",
// "/video/master", "/audio/volume" and "/video/rect".
#include <cstdint>
#include <cstring>

#include "httpserver/CAssistHttpHandler.h"
#include "httpserver/RestJson.h"
#include "httpserver/RestRoute.h"
#include "log.h"
#include "protocol/LayoutCodes.h"
#include "protocol/QueueMessages.h"

namespace {

// ReadUsers writes up to this many entries, so the array handed to it must have room for four.
constexpr int kMaxUsers = 4;
// These two tell the receiver whether the join request carried a "half_screen" member at all,
// which the value alone cannot show because it has a default.
constexpr int32_t kRequestVersionHalfScreen = 210;
constexpr int32_t kRequestVersionPlain = 200;
// Rows of the co-host video profile table the control thread indexes with "quality".
constexpr int kQualityMin = 0;
constexpr int kQualityMax = 7;
// For text that is only compared with known names and not copied into a fixed-size field, so no
// length limit applies.
constexpr size_t kAnyLength = SIZE_MAX;

// The accepted entries of a user list (at most four, in array order); returns their number.
int ReadUsers(const cJSON* users, uint8_t defaultBorder, bool logRejected, UserRect* out) {
  int accepted = 0;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, users) {
    UserRect rect;
    // A missing id reads as 0 and is then rejected, as are a missing w or h inside "rect". A
    // missing x or y reads as 0 and is accepted.
    rect.uid = static_cast<uint32_t>(GetJsonValue(entry, "id", 0));
    // Only the number 1 switches the border on; any other value counts as 0, and a missing one
    // takes the caller's default.
    rect.border = GetJsonValue(entry, "border", defaultBorder) == 1 ? 1 : 0;
    if (const cJSON* area = GetJsonMember(entry, "rect")) {
      rect.x = GetJsonValue(area, "x", 0);
      rect.y = GetJsonValue(area, "y", 0);
      rect.w = GetJsonValue(area, "w", 0);
      rect.h = GetJsonValue(area, "h", 0);
    }
    const bool valid = rect.uid != 0 && rect.x >= 0 && rect.y >= 0 && rect.w >= 1 && rect.h >= 1;
    // A valid fifth entry also falls to the other branch, so with `logRejected` set it is logged
    // as invalid although its numbers are in order. The loop goes on to the end of the list, so
    // that later entries are logged too.
    if (valid && accepted < kMaxUsers) {
      out[accepted++] = rect;
    } else if (logRejected) {
      LOGE("invalid rect:id=%d,x=%d,y=%d,w=%d,h=%d", static_cast<int>(rect.uid), rect.x, rect.y, rect.w, rect.h);
    }
  }
  return accepted;
}

// The optional user list: a member that is not an array counts as missing.
const cJSON* UserList(const cJSON* root) {
  // Returning null is fine for ReadUsers: cJSON_ArrayForEach runs zero times on a null array,
  // which gives a count of 0.
  const cJSON* users = GetJsonMember(root, "users");
  return cJSON_IsArray(users) ? users : nullptr;
}

}  // namespace

// DELETE closes the camera without looking at the body. POST needs "video" with device, height,
// width and fps, and posts the open message only after all checks pass.
void CAssistHttpHandler::OnCamera(HttpRequest& request, HttpResponse& response) {
  if (request.method == "DELETE") {
    LOGI("close camera");
    rest::PostSelf(MSG_ASSISTANT_CAMERA_CLOSE, nullptr, 0);
    return;
  }
  if (request.method != "POST") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  CameraOpenRecord record;
  const char* device = nullptr;
  const cJSON* video = RequireMember(root.get(), "video", "root");
  // The order matters: `||` stops at the first failure, so a missing "video" is not read further
  // and CheckCameraRequest sees a fully filled record. The size limit refuses a device name that
  // does not fit the record field.
  if (!video || !RequireText(video, "device", "video", sizeof(record.device), &device) ||
      !RequireInt(video, "height", "video", &record.height) || !RequireInt(video, "width", "video", &record.width) ||
      !RequireInt(video, "fps", "video", &record.fps) || !CheckCameraRequest(record)) {
    return rest::JsonError(response);
  }
  // `device` is used while `root` is still in scope; keep the copy before the JSON tree is
  // released.
  CopyText(record.device, sizeof(record.device), device);
  LOGI("open camera:%s, %dx%d, fps=%d", record.device, record.width, record.height, record.fps);
  rest::PostSelf(MSG_ASSISTANT_CAMERA_OPEN, record);
}

// DELETE leaves the meeting without a body. POST first demands the five required members, then
// fills the optional ones with defaults, and posts one self-contained record.
void CAssistHttpHandler::OnMeeting(HttpRequest& request, HttpResponse& response) {
  if (request.method == "DELETE") {
    LOGI("leave meeting");
    rest::PostSelf(MSG_MEETING_LEAVE, nullptr, 0);
    return;
  }
  if (request.method != "POST") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  MeetingJoinRecord record;
  const char* audioDevice = nullptr;
  const char* channel = nullptr;
  const char* layout = nullptr;
  if (!RequireText(root.get(), "audio_device", "root", sizeof(record.audio_device), &audioDevice) ||
      !RequireText(root.get(), "channel", "root", sizeof(record.channel), &channel) ||
      !RequireInt(root.get(), "uid", "root", &record.uid) ||
      !RequireInt(root.get(), "duration", "root", &record.duration) ||
      !RequireText(root.get(), "layout", "root", kAnyLength, &layout)) {
    return rest::JsonError(response);
  }
  // Both lengths were checked above against these same field sizes.
  CopyText(record.audio_device, sizeof(record.audio_device), audioDevice);
  CopyText(record.channel, sizeof(record.channel), channel);
  // "/meeting" knows the names before "custom", and any other text is a custom layout.
  record.layout = CoHostLayoutNamed(layout, COHOST_LAYOUT_CUSTOM, COHOST_LAYOUT_CUSTOM);
  // The request's form travels with its own join message.
  record.request_version =
      cJSON_GetObjectItem(root.get(), "half_screen") ? kRequestVersionHalfScreen : kRequestVersionPlain;
  // From here on a missing member is no error. A body with the required members alone joins with
  // user_num 1, master 0, volume -1, quality 1 and fps 15.
  record.user_num = GetJsonValue(root.get(), "user_num", 1);
  record.master = GetJsonValue(root.get(), "master", 0);
  record.volume = GetJsonValue(root.get(), "volume", -1);
  record.quality = GetJsonValue(root.get(), "quality", 1);
  // Without the member this is 1 and the request version 200; with "half_screen": 0 it is 0 and
  // the version 210. Read the two together.
  record.half_screen = GetJsonValue(root.get(), "half_screen", 1);
  record.fps = GetJsonValue(root.get(), "fps", 15);
  // The member is spelled "vender" in the request. Left out, it counts as "agora" and gives 1;
  // other text gives 0.
  const char* vendor = GetJsonValue(root.get(), "vender", "agora");
  record.vendor = std::strcmp(vendor, "agora") == 0 ? 1 : 0;
  // The default for users who state no border of their own: on for the PIP and custom layouts, off
  // for the rest.
  const uint8_t border = record.layout == COHOST_LAYOUT_PIP || record.layout == COHOST_LAYOUT_CUSTOM ? 1 : 0;
  record.user_count = ReadUsers(UserList(root.get()), border, false, record.users);
  // Must stay ahead of the post, because the receiver uses the value as a table index. The default
  // of 1 passes.
  if (!CheckRange("quality", record.quality, kQualityMin, kQualityMax)) return rest::JsonError(response);
  LOGI("join meeting:channel=%s, uid=%d, duration=%d, layout=%d, users=%d, vendor=%d", record.channel, record.uid,
       record.duration, record.layout, record.user_count, record.vendor);
  rest::PostSelf(MSG_MEETING_JOIN, record);
}

void CAssistHttpHandler::OnVideoLayout(HttpRequest& request, HttpResponse& response) {
  if (request.method != "PUT") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  const char* layout = nullptr;
  // Message layout: the layout code first, then user_num. The receiver depends on this order.
  int32_t payload[2] = {};
  if (!RequireText(root.get(), "layout", "root", kAnyLength, &layout) ||
      !RequireInt(root.get(), "user_num", "root", &payload[1])) {
    return rest::JsonError(response);
  }
  payload[0] = CoHostLayoutNamed(layout, COHOST_LAYOUT_PIP);
  LOGI("video layout:%d, user_num=%d", payload[0], payload[1]);
  rest::PostSelf(MSG_VIDEO_LAYOUT, payload);
}

void CAssistHttpHandler::OnVideoMaster(HttpRequest& request, HttpResponse& response) {
  if (request.method != "PUT") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  // The message payload is this bare 32-bit number, with no record around it.
  int32_t uid = 0;
  if (!RequireInt(root.get(), "uid", "root", &uid)) return rest::JsonError(response);
  LOGI("video master:%d", uid);
  rest::PostSelf(MSG_VIDEO_MASTER, uid);
}

void CAssistHttpHandler::OnAudioVolume(HttpRequest& request, HttpResponse& response) {
  if (request.method != "PUT") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  // Message layout: uid first, then volume. The volume is tested against 0 to 100 before anything
  // is posted.
  int32_t payload[2] = {};
  if (!RequireInt(root.get(), "uid", "root", &payload[0]) || !RequireInt(root.get(), "volume", "root", &payload[1]) ||
      !CheckRange("volume->valueint", payload[1], 0, 100)) {
    return rest::JsonError(response);
  }
  LOGI("audio volume:uid=%d, volume=%d", payload[0], payload[1]);
  rest::PostSelf(MSG_AUDIO_VOLUME, payload);
}

void CAssistHttpHandler::OnVideoRect(HttpRequest& request, HttpResponse& response) {
  if (request.method != "PUT") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  // A body that does not parse is refused, but a parsed one without a "users" array is not: it
  // posts a record with zero users.
  if (!root) {
    LOGE("json error: no %s in %s", "users", "root");
    return rest::JsonError(response);
  }
  // The join record is reused as a carrier; this route fills `user_count` and `users`, and the
  // other fields keep their defaults.
  MeetingJoinRecord record;
  // Unlike "/meeting", the border defaults to 1 whatever the layout, and rejected entries are
  // logged.
  record.user_count = ReadUsers(UserList(root.get()), 1, true, record.users);
  LOGI("video rect:users=%d", record.user_count);
  rest::PostSelf(MSG_VIDEO_RECT, record);
}
