// The window messages the engine posts to the window its owner named (the main window). wParam;
// lParam follow each id. Header-only, so that a program's table of every window message id can hold
// these without linking the engine.
#pragma once

#include <array>

#include "win32/base.h"  // UINT

// ---- The engine's sources ------------------------------------------------------------------------
constexpr UINT UWM_STREAMS_SCREEN_CAPTURE_STATE = 0x2400;   // 1 started, 0 stopped; stream key
constexpr UINT UWM_STREAMS_MONITOR_CAPTURE_STATE = 0x2401;  // 1 started, 0 stopped; 0
constexpr UINT UWM_STREAMS_GAME_CAPTURE_STATE = 0x2402;     // 1 started, 0 stopped; 0
constexpr UINT UWM_STREAMS_WINDOW_CAPTURE_STATE = 0x2403;   // 1 started, 0 stopped; stream key
constexpr UINT UWM_STREAMS_IMAGE_STATE = 0x2405;            // 1 picture playing, 0 stopped; 0
constexpr UINT UWM_STREAMS_RTMP_SOURCE_STATE = 0x2406;      // 1 or 0; 0 (nothing posts it)
constexpr UINT UWM_STREAMS_CAMERA_STATE = 0x2407;           // 1 opened, 0 closed or failed; 0

// ---- The engine's queue thread: what the assistant's queue messages become ----------------------
constexpr UINT UWM_STREAMS_MEETING_JOINED = 0x2500;       // queue message 4008; 0, 0
constexpr UINT UWM_STREAMS_REBROADCAST_START = 0x2501;    // queue message 4022; 0, 0
constexpr UINT UWM_STREAMS_REBROADCAST_STOP = 0x2502;     // queue message 4023; 0, 0
constexpr UINT UWM_STREAMS_GUIDANCE_ALL_LAYOUT = 0x2504;  // queue message 4035; 0, 0
constexpr UINT UWM_STREAMS_GAME_START = 0x2505;           // queue message 4043; 0, 0
constexpr UINT UWM_STREAMS_GAME_END = 0x2506;             // queue message 4044; 0, 0

// ---- The engine's custom layout pages: an element changed in a way the user interface follows ---
constexpr UINT UWM_STREAMS_RECT_CHANGED = 0x2600;         // element id; 0
constexpr UINT UWM_STREAMS_LAYOUT_NAME_CHANGED = 0x2601;  // 0; 0
constexpr UINT UWM_STREAMS_RECT_TYPE_CHANGED = 0x2602;    // element id; 0
constexpr UINT UWM_STREAMS_RECT_FLAG_CHANGED = 0x2603;    // element id; the new flag

// ---- The engine's output and inputs ---------------------------------------------------------------
constexpr UINT UWM_STREAMS_RELEASE_SOURCE = 0x2C00;       // source type the layout no longer shows; 0
constexpr UINT UWM_STREAMS_RTMP_STREAM_BEGIN = 0x2C01;    // the RTMP input's frames start; 0, 0
constexpr UINT UWM_STREAMS_RTMP_STREAM_END = 0x2C02;      // over a second without frames; 0, 0
constexpr UINT UWM_STREAMS_CAMERA_ERROR = 0x2C05;         // the capture library's open result; 0
constexpr UINT UWM_STREAMS_ORIENTATION_CHANGED = 0x2C06;  // 0; 1 landscape, 0 portrait
constexpr UINT UWM_STREAMS_AR_STATE = 0x2C07;             // 1 an AR gift plays, 0 not; 0
// Desktop or window capture: the picture's size changed. wParam low word: stream key; high word: 0
// width and height changed, 1 only the width, 2 only the height. lParam: width low, height high.
constexpr UINT UWM_STREAMS_CAPTURE_SIZE = 0x2C08;
// The recording file refused a write (a size limit, a full disk): the recording ended with what the
// file holds. wParam: the recording's number (1 for the first that the engine's StartRecording
// started, counting those that started); lParam 0.
constexpr UINT UWM_STREAMS_RECORDING_FAILED = 0x2C09;

namespace streams_messages {

// Every id above, for the checks of whoever gathers the ids of several libraries.
inline constexpr std::array kIds{UWM_STREAMS_SCREEN_CAPTURE_STATE,
                                 UWM_STREAMS_MONITOR_CAPTURE_STATE,
                                 UWM_STREAMS_GAME_CAPTURE_STATE,
                                 UWM_STREAMS_WINDOW_CAPTURE_STATE,
                                 UWM_STREAMS_IMAGE_STATE,
                                 UWM_STREAMS_RTMP_SOURCE_STATE,
                                 UWM_STREAMS_CAMERA_STATE,
                                 UWM_STREAMS_MEETING_JOINED,
                                 UWM_STREAMS_REBROADCAST_START,
                                 UWM_STREAMS_REBROADCAST_STOP,
                                 UWM_STREAMS_GUIDANCE_ALL_LAYOUT,
                                 UWM_STREAMS_GAME_START,
                                 UWM_STREAMS_GAME_END,
                                 UWM_STREAMS_RECT_CHANGED,
                                 UWM_STREAMS_LAYOUT_NAME_CHANGED,
                                 UWM_STREAMS_RECT_TYPE_CHANGED,
                                 UWM_STREAMS_RECT_FLAG_CHANGED,
                                 UWM_STREAMS_RELEASE_SOURCE,
                                 UWM_STREAMS_RTMP_STREAM_BEGIN,
                                 UWM_STREAMS_RTMP_STREAM_END,
                                 UWM_STREAMS_CAMERA_ERROR,
                                 UWM_STREAMS_ORIENTATION_CHANGED,
                                 UWM_STREAMS_AR_STATE,
                                 UWM_STREAMS_CAPTURE_SIZE,
                                 UWM_STREAMS_RECORDING_FAILED};

}  // namespace streams_messages
