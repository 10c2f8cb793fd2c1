// Window messages the GPU library posts (PostMessageW) to the window its processor or face-effects
// adapter was made with; lParam is always 0. With no window they go to the posting thread's queue.
#pragma once

#include "win32/base.h"

// wParam 0 when the beauty bundle cannot be read at set-up; the kit's error code after the first
// render that leaves an error in the adapter's life.
constexpr UINT UWM_SHADEWORKS_BEAUTY_ERROR = 0x3400;
// The light-makeup bundle cannot be read (kits from version 6).
constexpr UINT UWM_SHADEWORKS_MAKEUP_LOAD_FAILED = 0x3401;
// The tracker data cannot be read.
constexpr UINT UWM_SHADEWORKS_BUNDLE_LOAD_FAILED = 0x3402;
// The kit's set-up failed.
constexpr UINT UWM_SHADEWORKS_SETUP_FAILED = 0x3403;
// wParam: the GL version number (4.6.0 gives 460), posted once the processor's Init read it.
constexpr UINT UWM_SHADEWORKS_GL_VERSION = 0x3405;
