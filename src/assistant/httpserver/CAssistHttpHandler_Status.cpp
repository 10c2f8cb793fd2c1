// The heartbeat and status routes: "/assist/heartbeat" tells the control thread the web page's
// state and answers the state of the assistant, its publishers and the desktop application;
// "/assist/status" answers the co-host layout and attendee counts.
#include <cstdint>
#include <cstring>

#include "core/CAssistant.h"
#include "core/CPartner.h"
#include "httpserver/CAssistHttpHandler.h"
#include "httpserver/RestJson.h"
#include "httpserver/RestRoute.h"
#include "log.h"
#include "protocol/LayoutCodes.h"
#include "protocol/QueueMessages.h"

namespace {

constexpr const char* kWebStates[] = {"stopped", "streaming", "pk", "linkmic"};

}  // namespace

void CAssistHttpHandler::OnHeartbeat(HttpRequest& request, HttpResponse& response) {
  if (request.method != "PUT") return rest::MethodNotAllowed(request, response);
  JsonPtr root = ParseJsonBody(request.body);
  const char* webState = nullptr;
  if (!RequireText(root.get(), "web_state", "root", SIZE_MAX, &webState)) return rest::JsonError(response);
  int32_t state = -1;
  for (int32_t i = 0; i < 4; ++i) {
    if (std::strcmp(webState, kWebStates[i]) == 0) state = i;
  }
  if (state < 0) {
    response.status = 400;
    response.reason = "Bad Request";
    response.body = "unknown web state!!!";
    return;
  }
  // Sent before the answer, after the one-at-a-time section: heartbeats come often, and how those
  // of two pages calling at once interleave with other requests makes no difference.
  rest::PostSelfAfterHandle(MSG_ASSISTANT_HEARTBEAT, state);

  // The answer reads the current state; it does not wait for the control thread.
  AssistantStatus status{};
  CAssistant::GetInstance()->GetStatus(&status);
  CPartner& partner = CPartner::GetInstance();
  const HeartbeatReply::Inputs inputs = HeartbeatReply::From(status, partner.GetVersion(), partner.GetLayout(nullptr));
  response.body = heartbeatReply_.Text(inputs, partner.GetSystemInfo());
}

void CAssistHttpHandler::OnAssistStatus(HttpRequest& request, HttpResponse& response) {
  if (request.method != "GET") return rest::MethodNotAllowed(request, response);
  AssistantStatus status{};
  CAssistant::GetInstance()->GetStatus(&status);
  response.body = "\"layout:" + std::string(rest::NameOf(kCoHostLayoutNames, status.layout)) +
                  ";attendee_num:" + std::to_string(status.attendee_num) +
                  ";attendee_num_display:" + std::to_string(status.attendee_num_display) +
                  ";host_in_chief_place:" + (status.host_in_chief_place ? "true" : "false") + "\"";
}
