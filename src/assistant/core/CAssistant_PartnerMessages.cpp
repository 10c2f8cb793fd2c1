// The handlers of the desktop application's reports: they keep its state in CPartner, adjust the
// stream manager and the publishers, and pass layout and face data on to the game program.
#include <cstring>

#include "core/CAssistant.h"
#include "core/CGame.h"
#include "core/CPartner.h"
#include "core/IStreamManager.h"
#include "log.h"
#include "protocol/LayoutCodes.h"
#include "pushcast/CPushcast.h"
#include "quorel/quorel.h"

void CAssistant::OnPartnerLayout(const QueueMessage* message) {
  PartnerLayoutRecord record;
  std::memcpy(&record, message->payload, sizeof(record));
  CPartner& partner = CPartner::GetInstance();
  // The desktop application's custom layout means the assistant lays out by the guidance rectangles.
  if (record.mode != partner.GetLayout(nullptr) && streamManager_) {
    streamManager_->SetGuidance(record.mode == LAYOUT_CUSTOM);
  }
  partner.SetLayout(record.mode, &record.rect);
  CGame::GetInstance()->PostMessage(MSG_PARTNER_LAYOUT, message->payload, kQueuePayloadMax);
}

void CAssistant::OnPartnerSystemInfo(const QueueMessage* message) {
  // The text ends at its NUL, or at the end of the payload area when the sender left none.
  const char* text = reinterpret_cast<const char*>(message->payload);
  CPartner::GetInstance().SetSystemInfo(std::string(text, strnlen(text, kQueuePayloadMax)).c_str());
}

void CAssistant::OnPartnerLensfeedType(const QueueMessage* message) {
  int32_t flag = 0;
  std::memcpy(&flag, message->payload, sizeof(flag));
  int type = flag == 1 ? LensfeedPartner : (CPartner::GetInstance().IsPartnerCamera() ? LensfeedMain : LensfeedCamera);
  if (publisher2D_) publisher2D_->SetLensfeedType(static_cast<LensfeedType>(type));
  if (publisher3D_) publisher3D_->SetLensfeedType(static_cast<LensfeedType>(type));
}

void CAssistant::OnPartnerHeartbeat(const QueueMessage*) {
  lastPartnerTick_ = Now();
  int32_t running3D = (publisher3D_ && publisher3D_->GetStatus() == StatusRunning) ? 1 : 0;
  CPartner::GetInstance().PostMessage(MSG_ASSISTANT_3D_STREAM, &running3D, sizeof(running3D));
}

void CAssistant::OnPartnerCameraConfig(const QueueMessage* message) {
  CameraConfigRecord record;
  std::memcpy(&record, message->payload, sizeof(record));
  CPartner::GetInstance().SetOutputFormat(record.width, record.height, record.fps);
}

void CAssistant::OnPartnerGuidanceLayout(const QueueMessage* message) {
  GuidanceRectRecord record;
  std::memcpy(&record, message->payload, sizeof(record));
  LOGT("index=%d visible:%s x=%d, y=%d, w=%d, h=%d", record.index, record.visible[0] ? "true" : "false", record.x,
       record.y, record.w, record.h);
  int ow = 640, oh = 480, ofps = 15;
  if (streamManager_) streamManager_->GetOutputResolution(&ow, &oh, &ofps);
  if (record.x < 0 || record.x >= ow - 1) LOGE("invalid rect");
  if (record.y < 0 || record.y >= oh - 1) LOGE("invalid rect");
  if (record.w < 1 || record.w > ow) LOGE("invalid rect");
  if (record.h < 1 || record.h > oh) LOGE("invalid rect");
  // The stream manager clips the rectangle to the output itself.
  if (streamManager_) streamManager_->SetGuidanceRect(&record);
}

void CAssistant::OnPartnerFaceInfo(const QueueMessage* message) {
  CGame::GetInstance()->PostMessage(MSG_PARTNER_FACE_INFO, message->payload, kQueuePayloadMax);
}

void CAssistant::OnGameRebroadcastStart(const QueueMessage* message) {
  CPartner::GetInstance().PostMessage(MSG_GAME_REBROADCAST_START, message->payload, sizeof(RECT));
}

void CAssistant::OnGameRebroadcastStop(const QueueMessage*) {
  CPartner::GetInstance().PostMessage(MSG_GAME_REBROADCAST_STOP, nullptr, 0);
}
