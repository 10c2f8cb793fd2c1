// The answers and sends every REST route shares. Threads: the REST worker thread of the handler.
#pragma once

#include "HttpRequest.h"

namespace rest {

// The co-host layouts as the web page names them, by their numbers in the records.
inline constexpr const char* kLayoutNames[] = {"pip", "split", "full", "split_v_2", "custom"};
inline constexpr int kLayoutCount = 5;

// 405 "Method Not Allowed : " and the request's method; nothing is sent.
void MethodNotAllowed(const HttpRequest& request, HttpResponse& response);
// 400 "Json error": body not JSON, a required member missing or wrong, a value out of range.
void JsonError(HttpResponse& response);
// One send to the assistant's own queue, once the assistant core exists.
void PostSelf(int id, const void* data, int length);
template <typename Record>
void PostSelf(int id, const Record& record) {
  PostSelf(id, &record, static_cast<int>(sizeof(record)));
}

}  // namespace rest
