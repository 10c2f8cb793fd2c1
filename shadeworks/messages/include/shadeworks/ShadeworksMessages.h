// The window messages the GPU library posts to the window its processor or face-effects adapter was
// made with (the posting thread's queue without one); lParam is always 0. Header-only, so that a
// program's table of every window message id can hold these without linking the library.
#pragma once

#include <array>

#include "win32/base.h"  // UINT

// wParam 0 when the beauty bundle cannot be read at set-up; the kit's error code after the first
// render that leaves an error in the adapter's life.
constexpr UINT UWM_SHADEWORKS_BEAUTY_ERROR = 0x3400;
constexpr UINT UWM_SHADEWORKS_MAKEUP_LOAD_FAILED = 0x3401;  // the light-makeup bundle cannot be read
constexpr UINT UWM_SHADEWORKS_BUNDLE_LOAD_FAILED = 0x3402;  // the tracker data cannot be read
constexpr UINT UWM_SHADEWORKS_SETUP_FAILED = 0x3403;        // the kit's set-up failed
// wParam: the GL version number (4.6.0 gives 460), posted once the processor's Init read it.
constexpr UINT UWM_SHADEWORKS_GL_VERSION = 0x3405;

namespace shadeworks_messages {

// Every id above, for the checks of whoever gathers the ids of several libraries.
inline constexpr std::array kIds{UWM_SHADEWORKS_BEAUTY_ERROR, UWM_SHADEWORKS_MAKEUP_LOAD_FAILED,
                                 UWM_SHADEWORKS_BUNDLE_LOAD_FAILED, UWM_SHADEWORKS_SETUP_FAILED,
                                 UWM_SHADEWORKS_GL_VERSION};

}  // namespace shadeworks_messages
