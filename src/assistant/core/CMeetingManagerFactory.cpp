/*
 * Keeps the current backend and the last vendor asked for in two globals without a lock of their
 * own.
 */
#include "core/CMeetingManagerFactory.h"

#include "core/CAgoraMeetingManager.h"
#include "core/CZegoMeetingManager.h"
#include "log.h"

namespace {

int g_vendor = -1;
IMeetingManager* g_manager = nullptr;

}  // namespace

IMeetingManager* CMeetingManagerFactory::CreateMeetingManager(int vendor) {
  // A pointer kept from the previous call dangles from here on.
  delete g_manager;
  g_manager = nullptr;
  switch (vendor) {
    case MEETING_VENDER_ZEGO:
      LOGI("MEETING_VENDER_ZEGO");
      g_manager = new CZegoMeetingManager();
      break;
    case MEETING_VENDER_AGORA:
      LOGI("MEETING_VENDER_AGORA");
      g_manager = new CAgoraMeetingManager();
      break;
    default:
      LOGF("unknown vender");
      break;
  }
  // Set for an unknown vendor too, and not reset by DestroyMeetingManager, so it does not prove
  // that a backend exists.
  g_vendor = vendor;
  return g_manager;
}

void CMeetingManagerFactory::DestroyMeetingManager(IMeetingManager* manager) {
  if (manager && manager == g_manager) g_manager = nullptr;
  delete manager;
}

int CMeetingManagerFactory::GetVendor() { return g_vendor; }
