// Window messages a custom layout page posts to the main window when an element changes in a way
// the user interface follows. Asynchronous; wParam is the element id unless noted.
#pragma once

#include "win32/base.h"

constexpr UINT UWM_STREAMS_RECT_CHANGED = 0x2600;        // lParam 0
constexpr UINT UWM_STREAMS_LAYOUT_NAME_CHANGED = 0x2601; // wParam 0, lParam 0
constexpr UINT UWM_STREAMS_RECT_TYPE_CHANGED = 0x2602;   // lParam 0
constexpr UINT UWM_STREAMS_RECT_FLAG_CHANGED = 0x2603;   // lParam = the new flag
