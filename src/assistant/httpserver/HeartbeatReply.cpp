/*
 * Builds the heartbeat answer from numeric states, which From gathers into Inputs, and the desktop
 * application's information text. Text compares both with the copies kept from the last rebuild
 * and runs Build only when one differs. Build reads those copies, not arguments, so they must be
 * stored before it runs; it leaves the printed JSON in text_.
 */
#include "httpserver/HeartbeatReply.h"

#include "core/SystemInfo.h"
#include "httpserver/RestJson.h"
#include "httpserver/RestRoute.h"

namespace {

constexpr const char* kAssistantStates[] = {"stopped", "preview", "meeting"};
constexpr const char* kPublisherStates[] = {"stopped", "preparing", "running"};

// Adds the desktop application's item as a text member when its information has it.
void AddPartnerItem(cJSON* reply, const cJSON* partner, const char* item, const char* member) {
  // cJSON matches names without regard to case, so "mode" is found for "MODE"; a missing item or a
  // number adds nothing to the reply.
  const cJSON* value = cJSON_GetObjectItem(partner, item);
  if (cJSON_IsString(value) && value->valuestring) cJSON_AddStringToObject(reply, member, value->valuestring);
}

}  // namespace

HeartbeatReply::Inputs HeartbeatReply::From(const AssistantStatus& status, uint64_t partnerVersion,
                                            int32_t partnerLayout) {
  Inputs inputs;
  inputs.assistantState = status.state;
  inputs.streamState = status.stream_state;
  inputs.stream3dState = status.stream3d_state;
  inputs.streamError = status.stream_error;
  inputs.stream3dError = status.stream3d_error;
  inputs.partnerLayout = partnerLayout;
  inputs.partnerVersion = partnerVersion;
  return inputs;
}

const std::string& HeartbeatReply::Text(const Inputs& inputs, const std::string& partnerInfo) {
  // built_ covers the first call: default inputs with an empty information text equal the initial
  // fields, and without the flag the still empty text_ would be returned.
  if (built_ && inputs == inputs_ && partnerInfo == partnerInfo_) return text_;
  inputs_ = inputs;
  partnerInfo_ = partnerInfo;
  Build();
  built_ = true;
  return text_;
}

void HeartbeatReply::Build() {
  JsonPtr reply(cJSON_CreateObject());
  cJSON_AddStringToObject(reply.get(), "partner_ver", FormatFileVersion(inputs_.partnerVersion).c_str());
  cJSON_AddStringToObject(reply.get(), "assistant_state", rest::NameOf(kAssistantStates, inputs_.assistantState));
  cJSON_AddNumberToObject(reply.get(), "partner_state", inputs_.partnerLayout);
  cJSON_AddStringToObject(reply.get(), "stream_state", rest::NameOf(kPublisherStates, inputs_.streamState));
  cJSON_AddStringToObject(reply.get(), "stream3d_state", rest::NameOf(kPublisherStates, inputs_.stream3dState));
  cJSON_AddNumberToObject(reply.get(), "stream_error", inputs_.streamError);
  cJSON_AddNumberToObject(reply.get(), "stream3d_error", inputs_.stream3dError);
  if (JsonPtr info = PartnerInfoToJson(partnerInfo_)) {
    AddPartnerItem(reply.get(), info.get(), "MODE", "partner_MODE");
    AddPartnerItem(reply.get(), info.get(), "video-source", "partner_video-source");
  }
  // The printed buffer must be freed here, so it is copied into text_ first; a null from a failed
  // print gives an empty reply.
  char* text = cJSON_Print(reply.get());
  text_ = text ? text : "";
  cJSON_free(text);
}
