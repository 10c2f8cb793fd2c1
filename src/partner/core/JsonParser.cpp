#include "core/JsonParser.h"

namespace {
const CJsonFileBase::Names kNames{kConfigMutexName, "src/partner/settings", "JsonParser::Load", "JsonParser::Save"};
}  // namespace

JsonParser::JsonParser() : CJsonFileBase(kNames, /*keepUnreadableCopy=*/true) {}

JsonParser::JsonParser(CMutexLock* keptLock) : CJsonFileBase(kNames, /*keepUnreadableCopy=*/true, keptLock) {}
