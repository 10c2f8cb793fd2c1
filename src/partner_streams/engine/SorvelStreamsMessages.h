// Window messages of the engine library that the engine object itself posts to the main window
// (PostMessageW, never sent). The sources' messages (the camera's and the captures' among them) and the
// custom layout's are in StreamsWindowMessages.h and CustomLayoutMessages.h; together they are the
// engine's message table.
#pragma once

#include "CustomLayoutMessages.h"
#include "StreamsWindowMessages.h"
#include "win32/base.h"

constexpr UINT UWM_STREAMS_MEETING_JOINED = 0x2500;        // queue message 4008; 0, 0
constexpr UINT UWM_STREAMS_REBROADCAST_START = 0x2501;     // queue message 4022; 0, 0
constexpr UINT UWM_STREAMS_REBROADCAST_STOP = 0x2502;      // queue message 4023; 0, 0
constexpr UINT UWM_STREAMS_GUIDANCE_ALL_LAYOUT = 0x2504;   // queue message 4035; 0, 0
constexpr UINT UWM_STREAMS_GAME_START = 0x2505;            // queue message 4043; 0, 0
constexpr UINT UWM_STREAMS_GAME_END = 0x2506;              // queue message 4044; 0, 0
constexpr UINT UWM_STREAMS_RELEASE_SOURCE = 0x2C00;        // wParam: source type the layout no longer shows
constexpr UINT UWM_STREAMS_ORIENTATION_CHANGED = 0x2C06;   // lParam: 1 landscape, 0 portrait
constexpr UINT UWM_STREAMS_AR_STATE = 0x2C07;              // wParam: 1 an AR gift plays, 0 not
