#include "core/CJsonManager.h"

CJsonManager::CJsonManager()
    : CJsonFileBase(Names{L"json_manager_mutex", "src/partner/jsonmanager", "CJsonManager::Load", "CJsonManager::Save"},
                    /*keepUnreadableCopy=*/false) {}
