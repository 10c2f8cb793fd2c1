// The window messages the GPU library posts to the window its processor or face-effects adapter was
// made with (the posting thread's queue without one); lParam is always 0. Header-only, so that a
// program's table of every window message id can hold these without linking the library.
#pragma once

#include <array>

#include "win32/base.h"  // UINT

#define LC_WINDOW_MESSAGE(name, id) constexpr UINT name = id;
#include "shadeworks/ShadeworksMessages.def"
#undef LC_WINDOW_MESSAGE

namespace shadeworks_messages {

// Every id above, made from the same rows, for the checks of whoever gathers the ids of several
// libraries.
inline constexpr std::array kIds{
#define LC_WINDOW_MESSAGE(name, id) name,
#include "shadeworks/ShadeworksMessages.def"
#undef LC_WINDOW_MESSAGE
};

}  // namespace shadeworks_messages
