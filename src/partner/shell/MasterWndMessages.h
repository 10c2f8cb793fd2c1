// The main window's own message ids: what panels, companion windows and the worker thread post (a
// few send) to the main window. The engine's families (0x2400, 0x2500, 0x2600, 0x2C00) are declared
// by the engine, the GPU library's (0x3400) by that library.
#pragma once

#include "win32/messages.h"

constexpr UINT UWM_CAMERA_COMMAND = WM_USER + 1;             // command 0 close, 1 open, 2 changed, 3 reopen
constexpr UINT UWM_SET_MEDIA_VOLUME = WM_USER + 2;           // lParam: volume percent
constexpr UINT UWM_WORKER_QUIT = WM_USER + 4;                // thread message to the worker
constexpr UINT UWM_TRAY_NOTIFY = WM_USER + 5;                // icon id; mouse message
constexpr UINT UWM_CAPTURE_AREA_SELECTED = WM_USER + 7;      // 1 chosen / 0 cancelled; RECT* (sent)
constexpr UINT UWM_GAME_CAPTURE_CHOSEN = WM_USER + 10;
constexpr UINT UWM_SCREEN_CAPTURE_CHOSEN = WM_USER + 11;     // monitor index
constexpr UINT UWM_WINDOW_CAPTURE_CHOSEN = WM_USER + 12;     // window handle
constexpr UINT UWM_RECORD_OPEN = WM_USER + 13;
constexpr UINT UWM_RECORD_DELETE = WM_USER + 14;
constexpr UINT UWM_RECORD_MARK = WM_USER + 15;
constexpr UINT UWM_TRAY_MENU_SHOWN = WM_USER + 16;           // to the tray menu, not the main window
constexpr UINT UWM_EXIT_APP = WM_USER + 17;
constexpr UINT UWM_SHOW_FILE_MISSING_CUE = WM_USER + 18;
constexpr UINT UWM_HIDE_LIVE_EFFECT_BOARD = WM_USER + 19;
constexpr UINT UWM_TIP_ALREADY_IN_COMMON = WM_USER + 21;
constexpr UINT UWM_TIP_WRONG_GROUP = WM_USER + 22;
constexpr UINT UWM_TIP_NAME_EXISTS_IN_GROUP = WM_USER + 23;
constexpr UINT UWM_IMPORT_LIVE_AUDIO = WM_USER + 24;
constexpr UINT UWM_TIP_SPEAKER_MISSING = WM_USER + 25;
constexpr UINT UWM_CAMERA_CLOSED = WM_USER + 26;
constexpr UINT UWM_DISPLAY_MODE_CHANGED = WM_USER + 27;      // 1 or 0
constexpr UINT UWM_OUTPUT_SIZE_CHANGED = WM_USER + 28;       // width; height (sent)
constexpr UINT UWM_SET_AERO_MODE = WM_USER + 29;
constexpr UINT UWM_AUDIO_DEVICE_CHANGED = WM_USER + 30;      // 0, 1 or 2
constexpr UINT UWM_SHOW_SETTINGS_WINDOW = WM_USER + 31;
constexpr UINT UWM_SHOW_CUE = WM_USER + 32;
constexpr UINT UWM_SHOW_FILE_CUE = WM_USER + 33;
constexpr UINT UWM_GUIDANCE_MODE = WM_USER + 34;             // 1 on, 0 off
constexpr UINT UWM_SET_UI_FONT = WM_USER + 35;               // lParam: face name (260 characters)
constexpr UINT UWM_GUIDANCE_RELOAD = WM_USER + 36;           // (sent)
constexpr UINT UWM_GUIDANCE_COMMAND = WM_USER + 38;
constexpr UINT UWM_LIVE_EFFECT_ERROR_CLOSED = WM_USER + 40;
constexpr UINT UWM_HIDE_FILE_INFO = WM_USER + 41;
constexpr UINT UWM_SHOW_FILE_INFO = WM_USER + 42;
constexpr UINT UWM_PREVIEW_CLICKED = WM_USER + 43;
constexpr UINT UWM_SHOW_RECORD_MENU = WM_USER + 44;
constexpr UINT UWM_SHOW_QR_WINDOW = WM_USER + 45;
constexpr UINT UWM_MOBILE_QR_START_TIMER = WM_USER + 46;
constexpr UINT UWM_MOBILE_WIFI_MODE = WM_USER + 47;
constexpr UINT UWM_MOBILE_USB_MODE = WM_USER + 48;
constexpr UINT UWM_ENTER_GAME_LIVE = WM_USER + 49;
constexpr UINT UWM_PHONE_CAMERA_ALLOWED = WM_USER + 50;      // 1 or 0
constexpr UINT UWM_LEAVE_GAME_LIVE = WM_USER + 51;
constexpr UINT UWM_MOBILE_USB_START_TIMER = WM_USER + 52;
constexpr UINT UWM_GAME_QR_SHOW = WM_USER + 53;
constexpr UINT UWM_GUIDANCE_PK_ON = WM_USER + 54;
constexpr UINT UWM_GUIDANCE_PK_OFF = WM_USER + 55;
constexpr UINT UWM_TIP_FILE_RECORDING = WM_USER + 56;
constexpr UINT UWM_LIVE_EFFECT_HOTKEY_CHANGED = WM_USER + 59;
constexpr UINT UWM_PANEL_EVENT = WM_USER + 60;
constexpr UINT UWM_GAME_WINDOW_CLOSED = WM_USER + 61;
constexpr UINT UWM_BEAUTY_FLAG1_CLEAR = WM_USER + 62;
constexpr UINT UWM_BEAUTY_FLAG2_CLEAR = WM_USER + 63;
constexpr UINT UWM_UPDATE_PROMPT = WM_USER + 64;             // lParam: 0 show, else hide
constexpr UINT UWM_MOVE_WIDGET = WM_USER + 65;               // widget index; POINT*
constexpr UINT UWM_EFFECT_LIST_REFRESH = WM_USER + 66;       // category
constexpr UINT UWM_EFFECT_LIST_RELOAD = WM_USER + 67;        // category
constexpr UINT UWM_ASK_DELETE_EFFECT = WM_USER + 68;         // category
constexpr UINT UWM_DELETE_EFFECT_CONFIRMED = WM_USER + 69;   // category
constexpr UINT UWM_SUBTITLE_TEMPLATE_CHOSEN = WM_USER + 70;
constexpr UINT UWM_COLOR_CHOSEN = WM_USER + 71;              // target 0 to 3
constexpr UINT UWM_BEGIN_AREA_CAPTURE = WM_USER + 80;
constexpr UINT UWM_HIDE_SELECTION_BOXES = WM_USER + 83;
constexpr UINT UWM_SELBOX_END_TRACK = WM_USER + 86;          // element id
constexpr UINT UWM_SELBOX_SHOWN = WM_USER + 87;              // element id; visible
constexpr UINT UWM_SELBOX_RECT_CHANGED = WM_USER + 88;       // box window; element id
constexpr UINT UWM_LOAD_BEAUTY_PRESET = WM_USER + 89;
constexpr UINT UWM_EFFECT_BOX_MOVED = WM_USER + 91;          // name; packed point
constexpr UINT UWM_EFFECT_BOX_RELEASED = WM_USER + 92;       // category; name
constexpr UINT UWM_EFFECT_MOVED = WM_USER + 93;              // name; 0 or packed point
constexpr UINT UWM_START_GUIDE = WM_USER + 94;               // guide event bit
constexpr UINT UWM_BEAUTY_TIP_CONFIRM = WM_USER + 96;
constexpr UINT UWM_BEAUTY_TIP_ANSWER = WM_USER + 97;
constexpr UINT UWM_BEAUTY_PRESET_RENAME = WM_USER + 98;
constexpr UINT UWM_BEAUTY_PRESET_EXPORT = WM_USER + 99;
constexpr UINT UWM_BEAUTY_PRESET_DELETE = WM_USER + 100;
constexpr UINT UWM_BEAUTY_PRESET_RENAMED = WM_USER + 101;
constexpr UINT UWM_BEAUTY_SAVE_ANSWER = WM_USER + 102;
constexpr UINT UWM_BEAUTY_TIP_ANSWER2 = WM_USER + 103;
constexpr UINT UWM_SHOW_BEAUTY_PAGE = WM_USER + 104;
constexpr UINT UWM_SHOW_DEVICE_PAGE = WM_USER + 105;
constexpr UINT UWM_REFRESH_FACE_EFFECTS = WM_USER + 106;
constexpr UINT UWM_EFFECT_LISTS_UPDATED = WM_USER + 107;
constexpr UINT UWM_QUIT_APP = 0x20000;

// System messages the main window handles itself.
constexpr UINT WM_KEYDOWN_MSG = 0x0100;
constexpr UINT WM_SYSKEYDOWN_MSG = 0x0104;
constexpr UINT WM_SETFOCUS_MSG = 0x0007;
constexpr UINT WM_DEVICECHANGE_MSG = 0x0219;
constexpr UINT WM_POWERBROADCAST_MSG = 0x0218;
constexpr WPARAM PBT_APMSUSPEND = 0x0004;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x0012;
constexpr WPARAM VK_SHIFT_KEY = 0x10, VK_CONTROL_KEY = 0x11, VK_MENU_KEY = 0x12;
constexpr WPARAM VK_ESCAPE_KEY = 0x1B, VK_SPACE_KEY = 0x20, VK_F4_KEY = 0x73;

// Main-window timers.
constexpr UINT_PTR kTimerPreviewRender = 4137;   // 0x1029
constexpr UINT_PTR kTimerStart = 4145;           // 0x1031, once
constexpr UINT_PTR kTimerFaceKitCheck = 4152;    // 0x1038, once
