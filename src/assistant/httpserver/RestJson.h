// How the REST routes read their JSON bodies: parsing, required and optional members, integer
// views, range checks and the copy of texts into fixed record fields; and the rewrite of the
// desktop application's system-information text into a JSON object. Every failure is logged here,
// so a route only turns false into its error answer.
// Threads: the REST loop thread that runs the handler; no state.
#pragma once

#include <cjson/cJSON.h>

#include <cstddef>
#include <memory>
#include <string>

#include "core/RequestRanges.h"

struct CJsonDeleter {
  void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using JsonPtr = std::unique_ptr<cJSON, CJsonDeleter>;

// How deep a request body's arrays and objects may nest. The deepest body a route reads has four
// levels (a meeting user's "rect"); twice that leaves room for members a page adds and no route
// reads, and far less than what would exhaust a server worker's stack while parsing.
constexpr int kMaxJsonNesting = 8;

// The first JSON value of the body (leading blanks skipped, anything after it ignored); null when
// there is none or when it nests deeper than kMaxJsonNesting (ERROR, checked before parsing).
JsonPtr ParseJsonBody(const std::string& body);

// A number truncated toward zero (saturated at the int range), true 1, anything else 0.
int JsonIntView(const cJSON* item);

// A member looked up without regard to letter case (the first match wins). A null or non-object
// parent has no members. Missing: ERROR "json error: no %s in %s" and null.
const cJSON* RequireMember(const cJSON* parent, const char* name, const char* parentName);
// The member's integer view.
bool RequireInt(const cJSON* parent, const char* name, const char* parentName, int* out);
// A text member that fits a field of fieldSize bytes with its NUL. A member that is not a text
// counts as missing; a longer text is refused.
bool RequireText(const cJSON* parent, const char* name, const char* parentName, size_t fieldSize, const char** out);
// Copies a text that fits (checked before) into a zero-filled field.
void CopyText(char* field, size_t fieldSize, const char* text);

// Optional members: the member (null: missing), or its value, or the default (WARN "not find json key '%s'") when it is
// missing. A member of the text form that is not a text gives "".
const cJSON* GetJsonMember(const cJSON* object, const char* key);
int GetJsonValue(const cJSON* object, const char* key, int defaultValue);
const char* GetJsonValue(const cJSON* object, const char* key, const char* defaultValue);

// The desktop application's system-information text ("key:value,key:value") as a JSON object of
// texts: blanks and control bytes dropped, every ":" and "," quoted. Null when the text is empty or
// the rewrite does not parse.
JsonPtr PartnerInfoToJson(const std::string& text);
