// The answers and sends every REST route shares. Threads: the REST worker thread of the handler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "httpserver/HttpRequest.h"

namespace rest {

// The name of a state number in its table; "unknown" outside it.
template <size_t N>
const char* NameOf(const char* const (&names)[N], int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < N ? names[index] : "unknown";
}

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

// The same send, made by SendPending once the handler call has left the one-at-a-time section
// (CHttpHandler::Complete), still before the answer is written: a send wakes the control thread,
// which is too slow to keep every other request waiting. Only for messages whose order against
// other clients' concurrent requests does not matter; one thread's messages keep their order.
void PostSelfAfterHandle(int id, const void* data, int length);
template <typename Record>
void PostSelfAfterHandle(int id, const Record& record) {
  PostSelfAfterHandle(id, &record, static_cast<int>(sizeof(record)));
}
// Sends what the calling thread left with PostSelfAfterHandle, in order.
void SendPending();

}  // namespace rest
