// The main window's message ids are the system's table (one declaration of every id, checked for
// collisions); here, what the main window adds: the system messages it handles itself and its timers.
#pragma once

#include "protocol/WindowMessages.h"
#include "win32/desktop.h"
#include "win32/messages.h"

// System messages the main window handles itself.
constexpr UINT WM_KEYDOWN_MSG = 0x0100;
constexpr UINT WM_SYSKEYDOWN_MSG = 0x0104;
constexpr UINT WM_SETFOCUS_MSG = 0x0007;
constexpr UINT WM_DEVICECHANGE_MSG = WM_DEVICECHANGE;
constexpr UINT WM_POWERBROADCAST_MSG = WM_POWERBROADCAST;
constexpr WPARAM VK_SHIFT_KEY = 0x10, VK_CONTROL_KEY = 0x11, VK_MENU_KEY = 0x12;
constexpr WPARAM VK_ESCAPE_KEY = 0x1B, VK_SPACE_KEY = 0x20, VK_F4_KEY = 0x73;

// Main-window timers, whoever arms them; one id each.
constexpr UINT_PTR kTimerRecordTick = 4101;       // 0x1005, while a PK recording runs
constexpr UINT_PTR kTimerDesktopLock = 4105;      // 0x1009, a status timer of the system information
constexpr UINT_PTR kTimerDiskWatch = 4115;        // 0x1013, while a PK recording runs
constexpr UINT_PTR kTimerPhoneRestart = 4130;     // 0x1022, once: a fresh phone server and QR picture
constexpr UINT_PTR kTimerLayoutReport = 4131;     // 0x1023, a status timer of the system information
constexpr UINT_PTR kTimerStatusBar = 4132;        // 0x1024, a status timer of the system information
constexpr UINT_PTR kTimerUsbCounter = 4133;       // 0x1025, once: resets the QR tick counter
constexpr UINT_PTR kTimerHeartbeat = 4134;        // 0x1026, a status timer of the system information
constexpr UINT_PTR kTimerGameQr = 4135;           // 0x1027, 100 ms ticks until the game QR comes back
constexpr UINT_PTR kTimerMonitorSize = 4136;      // 0x1028, while a display capture runs
constexpr UINT_PTR kTimerPreviewRender = 4137;    // 0x1029, the settings window sets its period
constexpr UINT_PTR kTimerPreviewStart = 4144;     // 0x1030, killed by the settings window
constexpr UINT_PTR kTimerStart = 4145;            // 0x1031, once
constexpr UINT_PTR kTimerAreaReports = 4146;      // 0x1032, turns the capture area's reports on
constexpr UINT_PTR kTimerSystemReport = 4149;     // 0x1035
constexpr UINT_PTR kTimerBeautyPresetTip = 4150;  // 0x1036, set by the beauty presets' refusal tip
constexpr UINT_PTR kTimerGameFaceInfo = 4151;     // 0x1037, while a game runs
constexpr UINT_PTR kTimerFaceKitCheck = 4152;     // 0x1038, once

// wParam of UWM_EXIT_APP when the session ends (SIGTERM): the exit takes no question first.
constexpr WPARAM kExitAppSessionEnd = 1;
