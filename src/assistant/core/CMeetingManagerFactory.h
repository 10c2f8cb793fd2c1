// Makes the co-hosting backend of a vendor: 0 Zego, 1 Agora. One backend exists at a time: making
// a new one destroys the one made before; an unknown vendor gives none (null).
// Threads: the control thread only (through the stream manager, under its lock).
#pragma once

#include "core/IMeetingManager.h"

constexpr int MEETING_VENDER_ZEGO = 0;
constexpr int MEETING_VENDER_AGORA = 1;

class CMeetingManagerFactory {
 public:
  // Destroys the backend made last (when there is one), then makes the one of `vendor`; null for an
  // unknown vendor (logged at FATAL).
  static IMeetingManager* CreateMeetingManager(int vendor);
  // Destroys `manager` (null allowed) and forgets it when it is the one made last, so a later
  // CreateMeetingManager does not destroy it again.
  static void DestroyMeetingManager(IMeetingManager* manager);
  // The vendor of the last CreateMeetingManager call (-1 before the first).
  static int GetVendor();
};
