#include "core/CJsonManager.h"

#include "utils/CameraJson.h"
#include "win32/file_limits.h"

// The assistant writes camera.json under this mutex too: the name is spelled once, in the file's
// shared description.
CJsonManager::CJsonManager() : CJsonManager(file_limits::kEffectListBytes) {}

CJsonManager::CJsonManager(uint64_t maxBytes)
    : CJsonFileBase(
          Names{camera_json::kMutexName, "src/partner/jsonmanager", "CJsonManager::Load", "CJsonManager::Save"},
          /*keepUnreadableCopy=*/false, maxBytes) {}
