// The heartbeat and status routes: "/assist/heartbeat" tells the control thread the web page's
// state and answers the state of the assistant, its publishers and the desktop application;
// "/assist/status" answers the co-host layout and attendee counts.
#include <cstdint>
#include <cstring>

#include "AssistantQueueMessages.h"
#include "CAssistHttpHandler.h"
#include "CAssistant.h"
#include "CPartner.h"
#include "RestJson.h"
#include "RestRoute.h"
#include "log.h"

namespace {

constexpr const char* kWebStates[] = {"stopped", "streaming", "pk", "linkmic"};
constexpr const char* kAssistantStates[] = {"stopped", "preview", "meeting"};
constexpr const char* kPublisherStates[] = {"stopped", "preparing", "running"};
constexpr const char* kUnknownName = "unknown";

template <size_t N>
const char* NameOf(const char* const (&names)[N], int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < N ? names[index] : kUnknownName;
}

// Adds the desktop application's item as a text member when its information has it.
void AddPartnerItem(cJSON* reply, const cJSON* partner, const char* item, const char* member) {
  const cJSON* value = cJSON_GetObjectItem(partner, item);
  if (cJSON_IsString(value) && value->valuestring) cJSON_AddStringToObject(reply, member, value->valuestring);
}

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
  rest::PostSelf(MSG_ASSISTANT_HEARTBEAT, state);

  // The answer reads the current state; it does not wait for the control thread.
  AssistantStatus status{};
  CAssistant::GetInstance()->GetStatus(&status);
  CPartner& partner = CPartner::GetInstance();
  JsonPtr reply(cJSON_CreateObject());
  cJSON_AddStringToObject(reply.get(), "partner_ver", partner.GetVersionString().c_str());
  cJSON_AddStringToObject(reply.get(), "assistant_state", NameOf(kAssistantStates, status.state));
  cJSON_AddNumberToObject(reply.get(), "partner_state", partner.GetLayout(nullptr));
  cJSON_AddStringToObject(reply.get(), "stream_state", NameOf(kPublisherStates, status.stream_state));
  cJSON_AddStringToObject(reply.get(), "stream3d_state", NameOf(kPublisherStates, status.stream3d_state));
  cJSON_AddNumberToObject(reply.get(), "stream_error", status.stream_error);
  cJSON_AddNumberToObject(reply.get(), "stream3d_error", status.stream3d_error);
  if (JsonPtr info = PartnerInfoToJson(partner.GetSystemInfo())) {
    AddPartnerItem(reply.get(), info.get(), "MODE", "partner_MODE");
    AddPartnerItem(reply.get(), info.get(), "video-source", "partner_video-source");
  }
  char* text = cJSON_Print(reply.get());
  if (text) response.body = text;
  cJSON_free(text);
}

void CAssistHttpHandler::OnAssistStatus(HttpRequest& request, HttpResponse& response) {
  if (request.method != "GET") return rest::MethodNotAllowed(request, response);
  AssistantStatus status{};
  CAssistant::GetInstance()->GetStatus(&status);
  response.body = "\"layout:" + std::string(NameOf(rest::kLayoutNames, status.layout)) +
                  ";attendee_num:" + std::to_string(status.attendee_num) +
                  ";attendee_num_display:" + std::to_string(status.attendee_num_display) +
                  ";host_in_chief_place:" + (status.host_in_chief_place ? "true" : "false") + "\"";
}
