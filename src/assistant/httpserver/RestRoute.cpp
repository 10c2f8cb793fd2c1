/*
 * Fills in the two refusals the routes share and passes messages to the assistant's queue, either
 * at once or through a per-thread list that SendPending empties in posting order.
 */
#include "httpserver/RestRoute.h"

#include <string>
#include <vector>

#include "core/CAssistant.h"

namespace rest {
namespace {

struct PendingSend {
  int id;
  std::string payload;
};

// Per loop thread: its current request's sends (kept allocated between requests).
thread_local std::vector<PendingSend> t_pending;

}  // namespace

void MethodNotAllowed(const HttpRequest& request, HttpResponse& response) {
  response.status = 405;
  response.reason = "Method Not Allowed : " + request.method;
}

void JsonError(HttpResponse& response) {
  response.status = 400;
  response.reason = "Json error";
}

void PostSelf(int id, const void* data, int length) { CAssistant::GetInstance()->PostSelfMessage(id, data, length); }

void PostSelfAfterHandle(int id, const void* data, int length) {
  PendingSend& send = t_pending.emplace_back();
  send.id = id;
  // Null data or a length of 0 leaves the payload empty; the message is still sent, with length 0.
  if (data && length > 0) send.payload.assign(static_cast<const char*>(data), static_cast<size_t>(length));
}

void SendPending() {
  for (const PendingSend& send : t_pending) {
    PostSelf(send.id, send.payload.data(), static_cast<int>(send.payload.size()));
  }
  // Without this, the thread's next request would send the same messages again.
  t_pending.clear();
}

}  // namespace rest
