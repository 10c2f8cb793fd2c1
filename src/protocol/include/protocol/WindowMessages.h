// Every window message id of the system that is not the windowing layer's own, declared once: the
// main window's messages (WM_USER + 1 to WM_USER + 107, and 0x20000), the engine's families (0x2400,
// 0x2500, 0x2600, 0x2C00) and the GPU library's (0x3400). They are posted to the main window unless
// the comment says "sent". wParam; lParam follow each id; "point" is a pointer into the sender's
// memory, valid until the message is handled.
// Ids nobody else gives come from the reserved ranges at the end, so they cannot meet one of these.
#pragma once

#include <array>
#include <cstddef>

#include "win32/messages.h"
#include "win32/ui_thread.h"

// ---- The main window's own messages (WM_USER is 0x400) -------------------------------------------
constexpr UINT UWM_CAMERA_COMMAND = 0x401;              // 0 close, 1 open, 2 camera changed, 3 reopen; 0
constexpr UINT UWM_SET_MEDIA_VOLUME = 0x402;            // 0; volume percent
constexpr UINT UWM_WORKER_QUIT = 0x404;                 // thread message to the worker thread only; 0, 0
constexpr UINT UWM_TRAY_NOTIFY = 0x405;                 // icon id; mouse message
constexpr UINT UWM_CAPTURE_AREA_SELECTED = 0x407;       // sent; 1 chosen, 0 cancelled; point to a screen RECT
constexpr UINT UWM_GAME_CAPTURE_CHOSEN = 0x40A;         // game entry; 0
constexpr UINT UWM_SCREEN_CAPTURE_CHOSEN = 0x40B;       // monitor index (0-based); 0
constexpr UINT UWM_WINDOW_CAPTURE_CHOSEN = 0x40C;       // window handle; 0
constexpr UINT UWM_RECORD_OPEN = 0x40D;                 // 0; 0
constexpr UINT UWM_RECORD_DELETE = 0x40E;               // 0; 0
constexpr UINT UWM_RECORD_MARK = 0x40F;                 // 0; 0
constexpr UINT UWM_TRAY_MENU_SHOWN = 0x410;             // 0; 0 (to the tray menu window)
constexpr UINT UWM_EXIT_APP = 0x411;                    // 0; 0
constexpr UINT UWM_SHOW_FILE_MISSING_CUE = 0x412;       // 0; 0
constexpr UINT UWM_HIDE_LIVE_EFFECT_BOARD = 0x413;      // 0; 0
constexpr UINT UWM_TIP_ALREADY_IN_COMMON = 0x415;       // 0; 0
constexpr UINT UWM_TIP_WRONG_GROUP = 0x416;             // 0; 0
constexpr UINT UWM_TIP_NAME_EXISTS_IN_GROUP = 0x417;    // 0; 0
constexpr UINT UWM_IMPORT_LIVE_AUDIO = 0x418;           // to the live-effect panel's own window
constexpr UINT UWM_TIP_SPEAKER_MISSING = 0x419;         // 0; 0
constexpr UINT UWM_CAMERA_CLOSED = 0x41A;               // 0; 0
constexpr UINT UWM_DISPLAY_MODE_CHANGED = 0x41B;        // 1 or 0; 0
constexpr UINT UWM_OUTPUT_SIZE_CHANGED = 0x41C;         // sent; width; height
constexpr UINT UWM_SET_AERO_MODE = 0x41D;               // non-zero: composition off; 0
constexpr UINT UWM_AUDIO_DEVICE_CHANGED = 0x41E;        // 0, 1 or 2; 0 (the engine's audio-device notification)
constexpr UINT UWM_SHOW_SETTINGS_WINDOW = 0x41F;        // 0; 0
constexpr UINT UWM_SHOW_CUE = 0x420;                    // 0; 0
constexpr UINT UWM_SHOW_FILE_CUE = 0x421;               // 0; 0
constexpr UINT UWM_GUIDANCE_MODE = 0x422;               // 1 on, 0 off; 0
constexpr UINT UWM_SET_UI_FONT = 0x423;                 // 0; point to a 260-character face name
constexpr UINT UWM_GUIDANCE_RELOAD = 0x424;             // sent; 1 or 0; 0
constexpr UINT UWM_GUIDANCE_COMMAND = 0x426;            // command; 0
constexpr UINT UWM_LIVE_EFFECT_ERROR_CLOSED = 0x428;    // 0; 0
constexpr UINT UWM_HIDE_FILE_INFO = 0x429;              // 0; 0
constexpr UINT UWM_SHOW_FILE_INFO = 0x42A;              // 0; 0
constexpr UINT UWM_PREVIEW_CLICKED = 0x42B;             // 0; 0
constexpr UINT UWM_SHOW_RECORD_MENU = 0x42C;            // 0; 0
constexpr UINT UWM_SHOW_QR_WINDOW = 0x42D;              // 0; 0
constexpr UINT UWM_MOBILE_QR_START_TIMER = 0x42E;       // 0; 0
constexpr UINT UWM_MOBILE_WIFI_MODE = 0x42F;            // 0; 0
constexpr UINT UWM_MOBILE_USB_MODE = 0x430;             // 0; 0
constexpr UINT UWM_ENTER_GAME_LIVE = 0x431;             // 0; 0
constexpr UINT UWM_PHONE_CAMERA_ALLOWED = 0x432;        // 1 or 0; 0
constexpr UINT UWM_LEAVE_GAME_LIVE = 0x433;             // posted, or sent by the settings window; 0; 0
constexpr UINT UWM_MOBILE_USB_START_TIMER = 0x434;      // 0; 0
constexpr UINT UWM_GAME_QR_SHOW = 0x435;                // 0; 0
constexpr UINT UWM_GUIDANCE_PK_ON = 0x436;              // 0; 0
constexpr UINT UWM_GUIDANCE_PK_OFF = 0x437;             // 0; 0
constexpr UINT UWM_TIP_FILE_RECORDING = 0x438;          // 0; 0
constexpr UINT UWM_LIVE_EFFECT_HOTKEY_CHANGED = 0x43B;  // to the live-effect panel's own window
constexpr UINT UWM_PANEL_EVENT = 0x43C;                 // panel event code; 0
constexpr UINT UWM_GAME_WINDOW_CLOSED = 0x43D;          // 0; 0
constexpr UINT UWM_BEAUTY_FLAG1_CLEAR = 0x43E;          // 0; 0
constexpr UINT UWM_BEAUTY_FLAG2_CLEAR = 0x43F;          // 0; 0
constexpr UINT UWM_UPDATE_PROMPT = 0x440;               // 0; 0 show, non-zero hide
constexpr UINT UWM_MOVE_WIDGET = 0x441;                 // widget index; point to a POINT
constexpr UINT UWM_EFFECT_LIST_REFRESH = 0x442;         // effect category; 0
constexpr UINT UWM_EFFECT_LIST_RELOAD = 0x443;          // effect category; 0
constexpr UINT UWM_ASK_DELETE_EFFECT = 0x444;           // category code; 0
constexpr UINT UWM_DELETE_EFFECT_CONFIRMED = 0x445;     // category code; 0
constexpr UINT UWM_SUBTITLE_TEMPLATE_CHOSEN = 0x446;    // 0; 0
constexpr UINT UWM_COLOR_CHOSEN = 0x447;                // the colour or the palette target; 0
constexpr UINT UWM_BEGIN_AREA_CAPTURE = 0x450;          // 0; 0
constexpr UINT UWM_HIDE_SELECTION_BOXES = 0x453;        // 0; 0
constexpr UINT UWM_SELBOX_END_TRACK = 0x456;            // element id; 0
constexpr UINT UWM_SELBOX_SHOWN = 0x457;                // element id; visible
constexpr UINT UWM_SELBOX_RECT_CHANGED = 0x458;         // box window; element id
constexpr UINT UWM_LOAD_BEAUTY_PRESET = 0x459;          // 0; 0
constexpr UINT UWM_EFFECT_BOX_MOVED = 0x45B;            // point to the element name; x low, y high 16 bits
constexpr UINT UWM_EFFECT_BOX_RELEASED = 0x45C;         // effect category; point to the element name
constexpr UINT UWM_EFFECT_MOVED = 0x45D;                // point to the element name; 0 or the packed point
constexpr UINT UWM_START_GUIDE = 0x45E;                 // one guide event bit; 0
constexpr UINT UWM_BEAUTY_TIP_CONFIRM = 0x460;          // 0; 0
constexpr UINT UWM_BEAUTY_TIP_ANSWER = 0x461;           // 1 yes, 0 no; 0
constexpr UINT UWM_BEAUTY_PRESET_RENAME = 0x462;        // 0; 0
constexpr UINT UWM_BEAUTY_PRESET_EXPORT = 0x463;        // 0; 0
constexpr UINT UWM_BEAUTY_PRESET_DELETE = 0x464;        // 0; 0
constexpr UINT UWM_BEAUTY_PRESET_RENAMED = 0x465;       // 0; 0
constexpr UINT UWM_BEAUTY_SAVE_ANSWER = 0x466;          // 1 save, 0 do not save; 0
constexpr UINT UWM_BEAUTY_TIP_ANSWER2 = 0x467;          // 1 yes, 0 no; 0
constexpr UINT UWM_SHOW_BEAUTY_PAGE = 0x468;            // 0; 0
constexpr UINT UWM_SHOW_DEVICE_PAGE = 0x469;            // 0; 0
constexpr UINT UWM_REFRESH_FACE_EFFECTS = 0x46A;        // 0; 0 (the worker thread posts it too)
constexpr UINT UWM_EFFECT_LISTS_UPDATED = 0x46B;        // 0; 0 (posted by the update thread)
constexpr UINT UWM_QUIT_APP = 0x20000;                  // 0; 0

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

// ---- The GPU library, to the window its processor or face-effects adapter was made with (the
// posting thread's queue without one); lParam always 0 ---------------------------------------------
// wParam 0 when the beauty bundle cannot be read at set-up; the kit's error code after the first
// render that leaves an error in the adapter's life.
constexpr UINT UWM_SHADEWORKS_BEAUTY_ERROR = 0x3400;
constexpr UINT UWM_SHADEWORKS_MAKEUP_LOAD_FAILED = 0x3401;  // the light-makeup bundle cannot be read
constexpr UINT UWM_SHADEWORKS_BUNDLE_LOAD_FAILED = 0x3402;  // the tracker data cannot be read
constexpr UINT UWM_SHADEWORKS_SETUP_FAILED = 0x3403;        // the kit's set-up failed
// wParam: the GL version number (4.6.0 gives 460), posted once the processor's Init read it.
constexpr UINT UWM_SHADEWORKS_GL_VERSION = 0x3405;

// ---- Reserved ranges for ids given nowhere above (first and last id, inclusive) ------------------
// Messages of the helper that runs work on a window's user-interface thread.
constexpr UINT UWM_UI_THREAD_HELPER_FIRST = 0x7E00;
constexpr UINT UWM_UI_THREAD_HELPER_LAST = 0x7EFF;
// Private messages of companion windows, each handled only by the window it is posted to.
constexpr UINT UWM_COMPANION_PRIVATE_FIRST = 0x7F00;
constexpr UINT UWM_COMPANION_PRIVATE_LAST = 0x7FFF;
static_assert(WM_UI_THREAD_CHANGE >= UWM_UI_THREAD_HELPER_FIRST && WM_UI_THREAD_CHANGE <= UWM_UI_THREAD_HELPER_LAST,
              "the windows layer's UI-thread helper carries its changes in its reserved range");

namespace window_messages {

// Every id above, so that the checks below see each of them.
inline constexpr std::array kAllIds{UWM_CAMERA_COMMAND,
                                    UWM_SET_MEDIA_VOLUME,
                                    UWM_WORKER_QUIT,
                                    UWM_TRAY_NOTIFY,
                                    UWM_CAPTURE_AREA_SELECTED,
                                    UWM_GAME_CAPTURE_CHOSEN,
                                    UWM_SCREEN_CAPTURE_CHOSEN,
                                    UWM_WINDOW_CAPTURE_CHOSEN,
                                    UWM_RECORD_OPEN,
                                    UWM_RECORD_DELETE,
                                    UWM_RECORD_MARK,
                                    UWM_TRAY_MENU_SHOWN,
                                    UWM_EXIT_APP,
                                    UWM_SHOW_FILE_MISSING_CUE,
                                    UWM_HIDE_LIVE_EFFECT_BOARD,
                                    UWM_TIP_ALREADY_IN_COMMON,
                                    UWM_TIP_WRONG_GROUP,
                                    UWM_TIP_NAME_EXISTS_IN_GROUP,
                                    UWM_IMPORT_LIVE_AUDIO,
                                    UWM_TIP_SPEAKER_MISSING,
                                    UWM_CAMERA_CLOSED,
                                    UWM_DISPLAY_MODE_CHANGED,
                                    UWM_OUTPUT_SIZE_CHANGED,
                                    UWM_SET_AERO_MODE,
                                    UWM_AUDIO_DEVICE_CHANGED,
                                    UWM_SHOW_SETTINGS_WINDOW,
                                    UWM_SHOW_CUE,
                                    UWM_SHOW_FILE_CUE,
                                    UWM_GUIDANCE_MODE,
                                    UWM_SET_UI_FONT,
                                    UWM_GUIDANCE_RELOAD,
                                    UWM_GUIDANCE_COMMAND,
                                    UWM_LIVE_EFFECT_ERROR_CLOSED,
                                    UWM_HIDE_FILE_INFO,
                                    UWM_SHOW_FILE_INFO,
                                    UWM_PREVIEW_CLICKED,
                                    UWM_SHOW_RECORD_MENU,
                                    UWM_SHOW_QR_WINDOW,
                                    UWM_MOBILE_QR_START_TIMER,
                                    UWM_MOBILE_WIFI_MODE,
                                    UWM_MOBILE_USB_MODE,
                                    UWM_ENTER_GAME_LIVE,
                                    UWM_PHONE_CAMERA_ALLOWED,
                                    UWM_LEAVE_GAME_LIVE,
                                    UWM_MOBILE_USB_START_TIMER,
                                    UWM_GAME_QR_SHOW,
                                    UWM_GUIDANCE_PK_ON,
                                    UWM_GUIDANCE_PK_OFF,
                                    UWM_TIP_FILE_RECORDING,
                                    UWM_LIVE_EFFECT_HOTKEY_CHANGED,
                                    UWM_PANEL_EVENT,
                                    UWM_GAME_WINDOW_CLOSED,
                                    UWM_BEAUTY_FLAG1_CLEAR,
                                    UWM_BEAUTY_FLAG2_CLEAR,
                                    UWM_UPDATE_PROMPT,
                                    UWM_MOVE_WIDGET,
                                    UWM_EFFECT_LIST_REFRESH,
                                    UWM_EFFECT_LIST_RELOAD,
                                    UWM_ASK_DELETE_EFFECT,
                                    UWM_DELETE_EFFECT_CONFIRMED,
                                    UWM_SUBTITLE_TEMPLATE_CHOSEN,
                                    UWM_COLOR_CHOSEN,
                                    UWM_BEGIN_AREA_CAPTURE,
                                    UWM_HIDE_SELECTION_BOXES,
                                    UWM_SELBOX_END_TRACK,
                                    UWM_SELBOX_SHOWN,
                                    UWM_SELBOX_RECT_CHANGED,
                                    UWM_LOAD_BEAUTY_PRESET,
                                    UWM_EFFECT_BOX_MOVED,
                                    UWM_EFFECT_BOX_RELEASED,
                                    UWM_EFFECT_MOVED,
                                    UWM_START_GUIDE,
                                    UWM_BEAUTY_TIP_CONFIRM,
                                    UWM_BEAUTY_TIP_ANSWER,
                                    UWM_BEAUTY_PRESET_RENAME,
                                    UWM_BEAUTY_PRESET_EXPORT,
                                    UWM_BEAUTY_PRESET_DELETE,
                                    UWM_BEAUTY_PRESET_RENAMED,
                                    UWM_BEAUTY_SAVE_ANSWER,
                                    UWM_BEAUTY_TIP_ANSWER2,
                                    UWM_SHOW_BEAUTY_PAGE,
                                    UWM_SHOW_DEVICE_PAGE,
                                    UWM_REFRESH_FACE_EFFECTS,
                                    UWM_EFFECT_LISTS_UPDATED,
                                    UWM_QUIT_APP,
                                    UWM_STREAMS_SCREEN_CAPTURE_STATE,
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
                                    UWM_STREAMS_RECORDING_FAILED,
                                    UWM_SHADEWORKS_BEAUTY_ERROR,
                                    UWM_SHADEWORKS_MAKEUP_LOAD_FAILED,
                                    UWM_SHADEWORKS_BUNDLE_LOAD_FAILED,
                                    UWM_SHADEWORKS_SETUP_FAILED,
                                    UWM_SHADEWORKS_GL_VERSION};

struct Range {
  UINT first;
  UINT last;
};
inline constexpr std::array kReservedRanges{Range{UWM_UI_THREAD_HELPER_FIRST, UWM_UI_THREAD_HELPER_LAST},
                                            Range{UWM_COMPANION_PRIVATE_FIRST, UWM_COMPANION_PRIVATE_LAST}};

// No two ids are equal, every id is an application id (WM_USER or above, never one of the windowing
// layer's own), and none lies in a reserved range; the reserved ranges do not overlap each other.
constexpr bool IdsApart() {
  for (size_t i = 0; i < kAllIds.size(); ++i) {
    if (kAllIds[i] < WM_USER) return false;
    for (size_t j = i + 1; j < kAllIds.size(); ++j) {
      if (kAllIds[i] == kAllIds[j]) return false;
    }
    for (const Range& range : kReservedRanges) {
      if (kAllIds[i] >= range.first && kAllIds[i] <= range.last) return false;
    }
  }
  for (size_t i = 0; i < kReservedRanges.size(); ++i) {
    if (kReservedRanges[i].first < WM_USER || kReservedRanges[i].first > kReservedRanges[i].last) return false;
    for (size_t j = i + 1; j < kReservedRanges.size(); ++j) {
      if (kReservedRanges[i].first <= kReservedRanges[j].last && kReservedRanges[j].first <= kReservedRanges[i].last)
        return false;
    }
  }
  return true;
}
static_assert(IdsApart(), "two window message ids are equal, or an id lies in a reserved range");

}  // namespace window_messages
