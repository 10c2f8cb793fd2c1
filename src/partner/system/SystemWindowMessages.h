// The main window's messages that the settings window sends or posts to its owner.
#pragma once

#include "win32/base.h"

constexpr UINT UWM_OUTPUT_SIZE_CHANGED = 0x41C;  // width; height (sent)
constexpr UINT UWM_GUIDANCE_MODE = 0x422;        // 1 on, 0 off; 0 (posted)
constexpr UINT UWM_SET_UI_FONT = 0x423;          // 0; const wchar_t* face name of static storage (posted)
constexpr UINT UWM_GUIDANCE_RELOAD = 0x424;      // 0; 0 (sent)
constexpr UINT UWM_LEAVE_GAME_LIVE = 0x433;      // 0; 0 (sent)

// The main window's preview timer, which the settings window arms with the output's frame period,
// and the start timer it replaces.
constexpr uintptr_t kTimerPreview = 4137;
constexpr uintptr_t kTimerPreviewStart = 4144;
