/*
 * Turns request bodies and the desktop application's information text into cJSON trees and reads
 * values out of them. ParseJsonBody checks the nesting before it parses, because cJSON's parser
 * recurses for each level. The Require functions log an error and report failure when a member is
 * missing, while the GetJsonValue pair falls back to a default. Members and texts found in a tree
 * point into it and last only as long as it does.
 */
#include "httpserver/RestJson.h"

#include <climits>
#include <cstring>

#include "log.h"
#include "utils/utils.h"

namespace {

// Whether the body's first value nests arrays and objects deeper than `limit`, told from its
// brackets outside texts; the scan ends with that value, as the parser does.
bool NestsDeeperThan(const std::string& body, int limit) {
  size_t i = 0;
  while (i < body.size() && static_cast<unsigned char>(body[i]) <= 0x20) ++i;
  if (i == body.size() || (body[i] != '[' && body[i] != '{')) return false;
  int depth = 0;
  bool inText = false;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (inText) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inText = false;
    } else if (c == '"') {
      inText = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, "[[1],[2]]" peaks at 2 and passes; "[[[" is refused at its third bracket.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && --depth == 0) {
      return false;
    }
  }
  return false;
}

}  // namespace

JsonPtr ParseJsonBody(const std::string& body) {
  if (body.empty()) return nullptr;
  if (NestsDeeperThan(body, kMaxJsonNesting)) {
    LOGE("json error: the body nests deeper than %d levels", kMaxJsonNesting);
    return nullptr;
  }
  return JsonPtr(cJSON_ParseWithLength(body.data(), body.size()));
}

int JsonIntView(const cJSON* item) {
  if (cJSON_IsTrue(item)) return 1;
  if (!cJSON_IsNumber(item)) return 0;
  // The clamp comes before the cast, which is undefined for a double outside int's range: 1e12
  // gives INT_MAX, 2.9 gives 2 and -2.9 gives -2.
  const double value = item->valuedouble;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

const cJSON* RequireMember(const cJSON* parent, const char* name, const char* parentName) {
  const cJSON* member = cJSON_IsObject(parent) ? cJSON_GetObjectItem(parent, name) : nullptr;
  if (!member) LOGE("json error: no %s in %s", name, parentName);
  return member;
}

// A member of another type still counts as present: a text yields 0 and true. On failure *out is
// left as it was.
bool RequireInt(const cJSON* parent, const char* name, const char* parentName, int* out) {
  const cJSON* member = RequireMember(parent, name, parentName);
  if (!member) return false;
  *out = JsonIntView(member);
  return true;
}

bool RequireText(const cJSON* parent, const char* name, const char* parentName, size_t fieldSize, const char** out) {
  const cJSON* member = cJSON_IsObject(parent) ? cJSON_GetObjectItem(parent, name) : nullptr;
  if (!cJSON_IsString(member) || !member->valuestring) {
    LOGE("json error: no %s in %s", name, parentName);
    return false;
  }
  const size_t length = std::strlen(member->valuestring);
  // fieldSize includes the closing NUL: a field of 16 takes 15 bytes. Longer text is refused, not
  // cut.
  if (length >= fieldSize) {
    LOGE("json error: %s in %s is %zu bytes long, at most %zu fit", name, parentName, length, fieldSize - 1);
    return false;
  }
  *out = member->valuestring;
  return true;
}

// Cuts text that does not fit; the zeroed last byte ends it, so "hello" in a field of 4 becomes
// "hel". fieldSize must be at least 1, since fieldSize - 1 would wrap at 0.
void CopyText(char* field, size_t fieldSize, const char* text) {
  std::memset(field, 0, fieldSize);
  std::memcpy(field, text, strnlen(text, fieldSize - 1));
}

const cJSON* GetJsonMember(const cJSON* object, const char* key) {
  if (!object) {
    LOGE("invalid cJSON");
    return nullptr;
  }
  if (!key || !key[0]) {
    LOGE("invalid json key");
    return nullptr;
  }
  const cJSON* member = cJSON_IsObject(object) ? cJSON_GetObjectItem(object, key) : nullptr;
  if (!member) LOGW("not find json key '%s'", key);
  return member;
}

int GetJsonValue(const cJSON* object, const char* key, int defaultValue) {
  const cJSON* member = GetJsonMember(object, key);
  return member ? JsonIntView(member) : defaultValue;
}

const char* GetJsonValue(const cJSON* object, const char* key, const char* defaultValue) {
  const cJSON* member = GetJsonMember(object, key);
  if (!member) return defaultValue;
  if (!cJSON_IsString(member) || !member->valuestring) {
    LOGW("json key '%s' is not a text", key);
    return "";
  }
  return member->valuestring;
}

// "MODE: 1, video-source: cam" becomes {"MODE":"1","video-source":"cam"}: quotes go around each
// colon and comma, so the values are texts, even numbers. Blanks and control characters are
// dropped, also inside values. Text that makes no object this way, such as "a:b:c", gives null.
JsonPtr PartnerInfoToJson(const std::string& text) {
  if (text.empty()) return nullptr;
  std::string ansi;
  utils::utf8_to_ansi(text.c_str(), ansi);
  std::string json = "{\"";
  for (const char ch : ansi) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80 && (c < 0x21 || c > 0x7E)) continue;
    if (c == ':' || c == ',') {
      json += '"';
      json += ch;
      json += '"';
    } else {
      json += ch;
    }
  }
  json += "\"}";
  JsonPtr object(cJSON_ParseWithLength(json.data(), json.size()));
  return cJSON_IsObject(object.get()) ? std::move(object) : nullptr;
}
