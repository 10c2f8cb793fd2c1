// Window messages the engine's sources post to the main window (PostMessageW, never sent).
#pragma once

#include "win32/base.h"

constexpr UINT UWM_STREAMS_SCREEN_CAPTURE_STATE = 0x2400;   // 1 started, 0 stopped; lParam stream id
constexpr UINT UWM_STREAMS_MONITOR_CAPTURE_STATE = 0x2401;  // 1 started, 0 stopped; lParam 0
constexpr UINT UWM_STREAMS_GAME_CAPTURE_STATE = 0x2402;     // 1 started, 0 stopped; lParam 0
constexpr UINT UWM_STREAMS_WINDOW_CAPTURE_STATE = 0x2403;   // 1 started, 0 stopped
constexpr UINT UWM_STREAMS_IMAGE_STATE = 0x2405;            // 1 picture playing, 0 stopped; lParam 0
constexpr UINT UWM_STREAMS_RTMP_SOURCE_STATE = 0x2406;      // handled by the main window only
constexpr UINT UWM_STREAMS_CAMERA_STATE = 0x2407;           // 1 opened, 0 closed or failed; lParam 0
constexpr UINT UWM_STREAMS_RTMP_STREAM_BEGIN = 0x2C01;      // the RTMP input's frames start; 0, 0
constexpr UINT UWM_STREAMS_RTMP_STREAM_END = 0x2C02;        // over a second without frames; 0, 0
constexpr UINT UWM_STREAMS_CAMERA_ERROR = 0x2C05;          // a camera refused to open; wParam the library's code
// Desktop or window capture: the picture's size changed. wParam low word: stream key; high word: 0
// width and height changed, 1 only the width, 2 only the height. lParam: width low, height high.
constexpr UINT UWM_STREAMS_CAPTURE_SIZE = 0x2C08;
