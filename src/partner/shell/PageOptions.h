// The look the panels give the options that switch their sub-pages: grey text, blue once hot,
// pushed, focused or selected. UI thread only.
#pragma once

#include "duilib/CControlUI.h"

void StyleSubPageOption(DuiLib::CControlUI* option);
