#include "core/JsonParser.h"

#include "win32/file_limits.h"

namespace {
const CJsonFileBase::Names kNames{kConfigMutexName, "src/partner/settings", "JsonParser::Load", "JsonParser::Save"};
}  // namespace

// The settings file and the beauty presets, whichever it reads.
JsonParser::JsonParser() : CJsonFileBase(kNames, /*keepUnreadableCopy=*/true, file_limits::kSettingsFileBytes) {}

JsonParser::JsonParser(CMutexLock* keptLock)
    : CJsonFileBase(kNames, /*keepUnreadableCopy=*/true, file_limits::kSettingsFileBytes, keptLock) {}
