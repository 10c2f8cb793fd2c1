#include "JsonParser.h"

JsonParser::JsonParser()
    : CJsonFileBase(Names{L"config_mutex", "src/partner/settings", "JsonParser::Load", "JsonParser::Save"},
                    /*keepUnreadableCopy=*/true) {}
