#include "core/CJsonManager.h"

#include "utils/CameraJson.h"

// The assistant writes camera.json under this mutex too: the name is spelled once, in the file's
// shared description.
CJsonManager::CJsonManager()
    : CJsonFileBase(
          Names{camera_json::kMutexName, "src/partner/jsonmanager", "CJsonManager::Load", "CJsonManager::Save"},
          /*keepUnreadableCopy=*/false) {}
