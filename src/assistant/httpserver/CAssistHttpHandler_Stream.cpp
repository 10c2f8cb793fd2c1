// The publishing, game and rebroadcast routes: "/stream" starts and stops the assistant's own
// publishing, "/game/rebroadcast" hands the desktop application a game's screen region (by way of
// the control thread), "/game" starts and ends the partner game directly on the game's and the
// desktop application's queues.
#include <cstdint>

#include "core/CGame.h"
#include "core/CPartner.h"
#include "httpserver/CAssistHttpHandler.h"
#include "httpserver/RestJson.h"
#include "httpserver/RestRoute.h"
#include "log.h"
#include "protocol/QueueMessages.h"
#include "utils/utils.h"

void CAssistHttpHandler::OnPushStream(HttpRequest& request, HttpResponse& response) {
  if (request.method == "DELETE") {
    LOGI("stop push stream");
    rest::PostSelf(MSG_PUSH_STREAM_STOP, nullptr, 0);
    return;
  }
  if (request.method != "POST") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  const cJSON* json = root.get();
  PushStreamRecord record;
  const char* url = nullptr;
  const char* roomid = nullptr;
  const char* videoDevice = nullptr;
  const char* audioDevice = nullptr;
  const cJSON* logo = nullptr;
  if (!RequireText(json, "url", "root", sizeof(record.url), &url) ||
      !RequireText(json, "roomid", "root", sizeof(record.roomid), &roomid) ||
      !RequireText(json, "video_device", "root", sizeof(record.video_device), &videoDevice) ||
      !RequireInt(json, "width", "root", &record.width) || !RequireInt(json, "height", "root", &record.height) ||
      !RequireInt(json, "fps", "root", &record.fps) || !RequireInt(json, "gop", "root", &record.gop) ||
      !RequireText(json, "audio_device", "root", sizeof(record.audio_device), &audioDevice) ||
      !RequireInt(json, "video_bitrate", "root", &record.video_bitrate) ||
      !RequireInt(json, "audio_bitrate", "root", &record.audio_bitrate) ||
      !RequireInt(json, "is_3d", "root", &record.is_3d) || !(logo = RequireMember(json, "logo_pos", "root")) ||
      !RequireInt(logo, "x", "logo_pos", &record.logo_x) || !RequireInt(logo, "y", "logo_pos", &record.logo_y)) {
    return rest::JsonError(response);
  }
  record.gpu = GetJsonValue(json, "gpu", 1) == 1 ? 1 : 0;
  if (!CheckPushStreamRequest(record)) return rest::JsonError(response);
  CopyText(record.url, sizeof(record.url), url);
  CopyText(record.roomid, sizeof(record.roomid), roomid);
  CopyText(record.video_device, sizeof(record.video_device), videoDevice);
  CopyText(record.audio_device, sizeof(record.audio_device), audioDevice);
  // The publishing address carries the stream key: only its masked form is logged.
  LOGI("push stream:url=%s, video=%s %dx%d@%d, audio=%s, bitrate=%d/%d, gop=%d, 3d=%d, gpu=%d",
       utils::mask_url(record.url).c_str(), record.video_device, record.width, record.height, record.fps,
       record.audio_device, record.video_bitrate, record.audio_bitrate, record.gop, record.is_3d, record.gpu);
  rest::PostSelf(MSG_PUSH_STREAM_START, record);
}

void CAssistHttpHandler::OnGameRebroadcast(HttpRequest& request, HttpResponse& response) {
  if (request.method == "DELETE") {
    LOGI("stop game rebroadcast");
    rest::PostSelf(MSG_GAME_REBROADCAST_STOP, nullptr, 0);
    return;
  }
  if (request.method != "POST") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  RECT region{};
  if (!RequireInt(root.get(), "left", "root", &region.left) ||
      !RequireInt(root.get(), "right", "root", &region.right) || !RequireInt(root.get(), "top", "root", &region.top) ||
      !RequireInt(root.get(), "bottom", "root", &region.bottom)) {
    return rest::JsonError(response);
  }
  LOGI("game rebroadcast:{%d,%d,%d,%d}", region.left, region.top, region.right, region.bottom);
  rest::PostSelf(MSG_GAME_REBROADCAST_START, region);
}

void CAssistHttpHandler::OnGame(HttpRequest& request, HttpResponse& /*response*/) {
  const bool start = request.method == "POST";
  if (!start && request.method != "DELETE") return;  // any other method: 200 without action
  JsonPtr root = ParseJsonBody(request.body);
  GameLaunchRecord record;
  const char* gameType = nullptr;
  // A body the route refuses is only logged: the web page reads the answer 200 "OK" whatever it
  // sent, nothing is sent and the game's running flag stays as it was.
  if (!RequireText(root.get(), "game_type", "root", sizeof(record.game_type), &gameType)) return;
  CopyText(record.game_type, sizeof(record.game_type), gameType);
  if (start) {
    const char* tokenUrl = nullptr;
    const char* openfireUrl = nullptr;
    if (!RequireText(root.get(), "token_url", "root", sizeof(record.token_url), &tokenUrl) ||
        !RequireText(root.get(), "openfire_url", "root", sizeof(record.openfire_url), &openfireUrl) ||
        !RequireInt(root.get(), "uid", "root", &record.uid)) {
      return;
    }
    CopyText(record.token_url, sizeof(record.token_url), tokenUrl);
    CopyText(record.openfire_url, sizeof(record.openfire_url), openfireUrl);
  }
  LOGI("%s game:%s", start ? "start" : "end", record.game_type);
  // The game program first, then the flag, then the desktop application.
  const int id = start ? MSG_ASSISTANT_COCOS_START : UWM_STREAMS_ASSISTANT_END;
  CGame* game = CGame::GetInstance();
  game->PostMessage(id, &record, sizeof(record));
  game->SetRunning(start);
  CPartner::GetInstance().PostMessage(id, nullptr, 0);
}
