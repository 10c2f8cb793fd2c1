// The play-source and AR gift routes: "/flash/operation" adds and removes a picture or Flash play
// source, "/flash/option" passes options to one, "/argift" plays and stops an AR gift.
#include <cstdint>
#include <cstring>
#include <vector>

#include "httpserver/CAssistHttpHandler.h"
#include "httpserver/RestJson.h"
#include "httpserver/RestRoute.h"
#include "log.h"
#include "protocol/QueueMessages.h"

namespace {

// The longest key a play source keeps.
constexpr size_t kKeyField = sizeof(PlaySourceKey::key);

// x + w without signed overflow: the sum wraps as 32-bit integers do.
int32_t Add32(int32_t a, int32_t b) {
  // Signed overflow is undefined in C++, while unsigned addition wraps by definition, so the sum
  // is made unsigned: 2147483647 + 1 gives -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

// POST adds a play source and DELETE removes one by its key. The two paths post different records
// under different messages, and both refuse a bad body before posting.
void CAssistHttpHandler::OnFlash(HttpRequest& request, HttpResponse& response) {
  const bool add = request.method == "POST";
  if (!add && request.method != "DELETE") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  const cJSON* json = root.get();
  if (!add) {
    PlaySourceKey record;
    const char* key = nullptr;
    // Removal needs nothing but the key, with the same length limit as on adding, so a key that
    // could be added can also be removed.
    if (!RequireText(json, "key", "root", kKeyField, &key)) return rest::JsonError(response);
    CopyText(record.key, sizeof(record.key), key);
    LOGI("stop play source:%s", record.key);
    rest::PostSelf(MSG_FLASH_OPERATION_STOP, record);
    return;
  }
  FlashOperationRecord record;
  const char* url = nullptr;
  const char* key = nullptr;
  int viewToOther = 0;
  int isPlay = 0;
  // The request gives x, y, w and h, while the record stores corners; the values wait here until
  // both parts of each sum are known.
  int rect[4] = {};
  const cJSON* moveRect = nullptr;
  const cJSON* startPos = nullptr;
  // The chain relies on short-circuit evaluation: `moveRect` and `startPos` are assigned inside
  // it, and their members are read only once the assignment has given a non-null object. Keep each
  // RequireMember ahead of the reads that use its result.
  if (!RequireText(json, "url", "root", sizeof(record.url), &url) ||
      !RequireText(json, "key", "root", kKeyField, &key) || !RequireInt(json, "file_type", "root", &record.file_type) ||
      !RequireInt(json, "move_direction", "root", &record.move_direction) ||
      !RequireInt(json, "move_step", "root", &record.move_step) ||
      !RequireInt(json, "play_count", "root", &record.play_count) ||
      !RequireInt(json, "view_to_other", "root", &viewToOther) || !RequireInt(json, "is_play", "root", &isPlay) ||
      !(moveRect = RequireMember(json, "move_rect", "root")) || !RequireInt(moveRect, "x", "move_rect", &rect[0]) ||
      !RequireInt(moveRect, "y", "move_rect", &rect[1]) || !RequireInt(moveRect, "w", "move_rect", &rect[2]) ||
      !RequireInt(moveRect, "h", "move_rect", &rect[3]) || !(startPos = RequireMember(json, "start_pos", "root")) ||
      !RequireInt(startPos, "x", "start_pos", &record.start_x) ||
      !RequireInt(startPos, "y", "start_pos", &record.start_y)) {
    return rest::JsonError(response);
  }
  // Both texts passed the length checks above, and nothing was written to these fields before the
  // whole request was accepted.
  CopyText(record.url, sizeof(record.url), url);
  CopyText(record.key, sizeof(record.key), key);
  // Any non-zero number counts as true, so the record holds 0 or 1 even if the request says 5.
  record.view_to_other = viewToOther != 0 ? 1 : 0;
  record.is_play = isPlay != 0 ? 1 : 0;
  record.move_rect[0] = rect[0];
  record.move_rect[1] = rect[1];
  // The last two entries are the right and bottom edges: x = 100 and w = 50 store 150. Sizes are
  // not checked here, so a negative w gives a right edge left of x.
  record.move_rect[2] = Add32(rect[0], rect[2]);
  record.move_rect[3] = Add32(rect[1], rect[3]);
  LOGI("play source:key=%s, url=%s, type=%d, play=%d", record.key, record.url, record.file_type, record.is_play);
  rest::PostSelf(MSG_FLASH_OPERATION, record);
}

// Turns one request with an array of options into a series of messages, one per text or number,
// all for the play source named by "key".
void CAssistHttpHandler::OnSetFlashOptions(HttpRequest& request, HttpResponse& response) {
  if (request.method != "PUT") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  const char* key = nullptr;
  if (!RequireText(root.get(), "key", "root", kKeyField, &key)) return rest::JsonError(response);
  const cJSON* options = GetJsonMember(root.get(), "options");
  // Without an options array the route returns with the answer untouched and posts nothing.
  if (!cJSON_IsArray(options)) return;
  // Every option is checked before the first is sent, so a refused request sends nothing.
  std::vector<PlaySourceOption> records;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, options) {
    PlaySourceOption record;
    // Each option travels as its own message, so each must carry the key.
    CopyText(record.key, sizeof(record.key), key);
    if (cJSON_IsString(element) && element->valuestring) {
      // A text as long as the field is refused too, since the last byte is needed for the
      // terminating zero.
      if (strlen(element->valuestring) >= sizeof(record.text)) {
        LOGE("json error: option text longer than %zu bytes", sizeof(record.text) - 1);
        return rest::JsonError(response);
      }
      CopyText(record.text, sizeof(record.text), element->valuestring);
      // `kind` tells the receiver which member to read: 0 for `text`, 1 for `value`.
      record.kind = 0;
    } else if (cJSON_IsNumber(element)) {
      record.value = JsonIntView(element);
      record.kind = 1;
    } else {
      // Booleans, null and nested values are skipped and do not refuse the request: ["a", true, 3]
      // yields two records.
      continue;
    }
    records.push_back(record);
  }
  LOGI("play source options:key=%s, count=%zu", key, records.size());
  // Sent in array order; an empty array sends nothing.
  for (const PlaySourceOption& record : records) rest::PostSelf(MSG_FLASH_OPTIONS, record);
}

// DELETE stops with an empty MSG_ASSISTANT_AR, while POST sends a record under the separate
// MSG_ASSISTANT_AR_GIFT.
void CAssistHttpHandler::OnArGift(HttpRequest& request, HttpResponse& response) {
  if (request.method == "DELETE") {
    LOGI("stop ar gift");
    rest::PostSelf(MSG_ASSISTANT_AR, nullptr, 0);
    return;
  }
  if (request.method != "POST") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  ArGiftRecord record;
  const char* url = nullptr;
  // A body the route refuses is only logged: the web page reads the answer 200 "OK" whatever it
  // sent, and nothing is sent.
  if (!RequireText(root.get(), "url", "root", sizeof(record.url), &url) ||
      !RequireInt(root.get(), "play_num", "root", &record.play_num) ||
      !CheckRange("gift_cfg.PlayNum", record.play_num, 1, 100)) {
    return;
  }
  CopyText(record.url, sizeof(record.url), url);
  // A missing "is_play" means play. A POST with 0 still needs a valid url and play_num and still
  // sends the gift record.
  record.is_play = GetJsonValue(root.get(), "is_play", 1) != 0 ? 1 : 0;
  LOGI("ar gift:url=%s, play_num=%d, is_play=%d", record.url, record.play_num, record.is_play);
  rest::PostSelf(MSG_ASSISTANT_AR_GIFT, record);
}
