// The window messages the engine posts to the window its owner named (the main window). wParam;
// lParam follow each id. Header-only, so that a program's table of every window message id can hold
// these without linking the engine.
#pragma once

#include <array>

#include "win32/base.h"  // UINT

#define LC_WINDOW_MESSAGE(name, id) constexpr UINT name = id;
#include "partner_streams/StreamsMessages.def"
#undef LC_WINDOW_MESSAGE

namespace streams_messages {

// Every id above, made from the same rows, for the checks of whoever gathers the ids of several
// libraries.
inline constexpr std::array kIds{
#define LC_WINDOW_MESSAGE(name, id) name,
#include "partner_streams/StreamsMessages.def"
#undef LC_WINDOW_MESSAGE
};

}  // namespace streams_messages
