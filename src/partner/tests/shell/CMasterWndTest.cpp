// The main window in this process, as the application creates it, with the real engine: what its
// message table does with the messages whose handlers need no later companion, and that every other
// message of the table, with valid arguments, is handled.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AppProcess.h"
#include "EnginePanels.h"
#include "MasterWndFixture.h"
#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "duilib_testing/CUITestDriver.h"
#include "flairtext/IFlairtextManager.h"
#include "kit/MasterWndMessages.h"
#include "models/CEffectsDepository.h"
#include "models/EffectItem.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMasterWnd.h"
#include "win32/windows.h"

namespace {

TEST_F(MasterWndTest, MediaVolumeIsStoredWithoutTouchingTheLiveEffectVolume) {
  // The media half starts disabled at 10, so the message, which carries the new volume 70 in
  // lParam, has to change both of its fields. The live effect half starts enabled at 33, so a
  // handler that wrote back a zeroed struct would fail the last two checks.
  MediaVolumeSettings before{10, false, 33, true};
  CSettings::GetInstance()->SetMediaVolumes(&before);
  SendMessageW(Hwnd(), UWM_SET_MEDIA_VOLUME, 0, 70);
  MediaVolumeSettings after{};
  CSettings::GetInstance()->GetMediaVolumes(&after);
  EXPECT_EQ(after.mediaVolume, 70);
  EXPECT_TRUE(after.isEnalbeMediaVolume);
  EXPECT_EQ(after.liveEffectVolume, 33);
  EXPECT_TRUE(after.isEnableLiveEffectVolume);
}

TEST_F(MasterWndTest, QuitMessageAndAltF4EndTheLoop) {
  struct Case {
    const char* name;
    UINT msg;
    WPARAM wParam;
  };
  // Both cases run on the same window, so the first quit has to leave it alive for the second
  // post. Alt+F4 comes with an lParam of 0, without the bit that marks Alt as held, so the message
  // and the key alone must be enough.
  for (const Case& c : {Case{"UWM_QUIT_APP", UWM_QUIT_APP, 0}, Case{"Alt+F4", WM_SYSKEYDOWN_MSG, VK_F4_KEY}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PostMessageW(Hwnd(), c.msg, c.wParam, 0));
    EXPECT_TRUE(QuitArrives());
  }
}

// The quit message, Alt+F4 and the close command store nothing of the widgets themselves: the
// window's end stores where the playing widgets are, also one moved without a word to the window.
TEST_F(MasterWndTest, TheWindowsEndStoresWhereThePlayingWidgetsAre) {
  ISorvelStreams* engine = window_->GetStreams();
  const wchar_t* group = GetFlashElementName(kCategoryWidgets);
  StartPanel(engine, L"endwidget", group, 40, 300, 80, 40);
  // count goes in as the room in items and comes back as the number of panels found, so each poll
  // sets it to 8 again. Waiting for exactly one entry makes sure that the single widget stored
  // later is this one.
  ASSERT_TRUE(driver_->PumpUntil([&] {
    SubtitleItem items[8] = {};
    unsigned count = 8;
    return engine->GetFlairtextItems(group, items, &count) && count == 1 &&
           std::wcscmp(items[0].key, L"endwidget") == 0;
  }));
  // The move goes straight to the engine, so no message tells the window of it. The expected
  // position is then built from what the engine reports, not from 150, 210.
  engine->SetFlairtextBasePt(L"endwidget", 150, 210);
  POINT base{};
  ASSERT_TRUE(engine->GetFlairtextBasePt(L"endwidget", &base));
  SIZE output{};
  engine->GetOutputSize(&output);
  // Stored as landscape values.
  const bool portrait = output.cx < output.cy;
  // A base point of 150, 210 in a portrait output becomes 150 * 32 / 27 = 177.8 and 210 * 0.5 =
  // 105. The same factors turn a full 540 x 960 picture into 640 x 480. In landscape the point is
  // expected unchanged.
  const double expectedX = portrait ? base.x * 32.0 / 27.0 : base.x, expectedY = portrait ? base.y * 0.5 : base.y;
  BeautificationSettings stored{};
  CSettings::GetInstance()->GetBeautification(&stored);
  ASSERT_EQ(stored.widgetCount, 0);

  ASSERT_TRUE(PostMessageW(Hwnd(), UWM_QUIT_APP, 0, 0));
  ASSERT_TRUE(QuitArrives());
  // The driver works on the window's paint manager and therefore goes first. Resetting the window
  // is what runs its end, so everything needed from the engine has been read before this point.
  driver_.reset();
  window_.reset();
  CSettings::GetInstance()->GetBeautification(&stored);
  ASSERT_EQ(stored.widgetCount, 1);
  EXPECT_STREQ(stored.widgetInfo[0].widgetName, L"endwidget");
  // The tolerance of 1 leaves room for rounding: 177.8 passes whether it is stored as 177 or as
  // 178.
  EXPECT_NEAR(stored.widgetInfo[0].x, expectedX, 1.0);
  EXPECT_NEAR(stored.widgetInfo[0].y, expectedY, 1.0);
}

TEST_F(MasterWndTest, SuspendPausesTheEngineOutputAndResumeRestartsIt) {
  ASSERT_EQ(SuspendCount(), 0u);
  // The handler answers 1 to both events. The count shows that they pair up: one suspend takes it
  // from 0 to 1 and the resume brings it back to 0.
  EXPECT_EQ(SendMessageW(Hwnd(), WM_POWERBROADCAST_MSG, PBT_APMSUSPEND, 0), 1);
  EXPECT_EQ(SuspendCount(), 1u);
  EXPECT_EQ(SendMessageW(Hwnd(), WM_POWERBROADCAST_MSG, PBT_APMRESUMEAUTOMATIC, 0), 1);
  EXPECT_EQ(SuspendCount(), 0u);
  // Other power events change nothing.
  SendMessageW(Hwnd(), WM_POWERBROADCAST_MSG, 0x000A, 0);
  EXPECT_EQ(SuspendCount(), 0u);
}

TEST_F(MasterWndTest, EscapeAndSpaceNeitherCloseTheWindowNorPressAButton) {
  DuiLib::CControlUI* button = driver_->Find(L"openCamBtn");
  ASSERT_NE(button, nullptr);
  // Keys go to the focused control, so without the focus on the button its silence would prove
  // nothing. The records are cleared afterwards so that clicks recorded earlier do not count.
  window_->GetPaintManager().SetFocus(button);
  driver_->ClearRecords();
  // Return, 0x0D, has to stay last: its click is recorded, and the records are not cleared between
  // keys, so a space or escape after it would find a click count of 1 instead of 0.
  for (UINT key : {0x20u, 0x1Bu, 0x0Du}) {
    if (key == 0x0D) {
      // Return is not filtered: the same press does reach the button, so the check above means
      // something.
      ASSERT_TRUE(driver_->PressKey(key));
      EXPECT_EQ(driver_->CountOf(L"click", L"openCamBtn"), 1);
      continue;
    }
    ASSERT_TRUE(driver_->PressKey(key));
    EXPECT_EQ(driver_->CountOf(L"click"), 0) << "key " << key;
  }
  EXPECT_TRUE(IsWindow(Hwnd()));
  EXPECT_TRUE(Visible());
}

TEST_F(MasterWndTest, SettingsButtonOpensTheSettingsWindow) {
  EXPECT_FALSE(FindTopWindow(GetCurrentProcessId(), "CSystemWnd").mapped);
  DuiLib::CUITestDriver pointer(&window_->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
  ASSERT_TRUE(pointer.IsReady());
  ASSERT_TRUE(pointer.Click(L"btnSet"));
  EXPECT_TRUE(pointer.PumpUntil([] { return FindTopWindow(GetCurrentProcessId(), "CSystemWnd").mapped; }, 60000));
}

TEST_F(MasterWndTest, StatusLineShowsTheLoadsAndTheOutputFormat) {
  auto text = [&](const wchar_t* name) { return std::wstring(driver_->Find(name)->GetText().GetData()); };
  // The label is empty until the status line is first filled. The load labels below are read
  // without another wait, so they have to be filled by then too.
  ASSERT_TRUE(driver_->PumpUntil([&] { return !text(L"resolutionLabel").empty(); }, 60000));
  ISorvelStreams* engine = window_->GetStreams();
  SIZE output{};
  engine->GetOutputSize(&output);
  EXPECT_EQ(text(L"resolutionLabel"), L"<f 1>" + std::to_wstring(output.cx) + L"*" + std::to_wstring(output.cy) +
                                          L" FPS:" + std::to_wstring(engine->GetOutputFps()) + L"</f>");
  // Loads are percentages; above their alarm level (80 for the machine, 40 for this program) the
  // label turns red.
  struct Load {
    const wchar_t* label;
    const wchar_t* head;
    int alarm;
  };
  for (const Load& l : {Load{L"systemLabel", L"<f 1>系统:", 80}, Load{L"kinmateLabel", L"<f 1>Kinmate:", 40}}) {
    SCOPED_TRACE(std::string(l.label, l.label + std::wcslen(l.label)));
    const std::wstring shown = text(l.label);
    // A matching head means at least 8 characters, so size() - 5 on the next line cannot wrap
    // around. After both checks the load is known to stand between head and tail.
    ASSERT_EQ(shown.rfind(l.head, 0), 0u) << shown.size();
    ASSERT_EQ(shown.substr(shown.size() - 5), L"%</f>");
    const int load = std::stoi(shown.substr(std::wcslen(l.head)));
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
    // The alarm level itself is not yet an alarm: a machine load of 80 keeps the light blue and 81
    // turns red; for this program the same holds for 40 and 41.
    EXPECT_EQ(driver_->Find(l.label)->GetTextColor(), load > l.alarm ? 0xFFFF0000u : 0xFFB3E1FFu);
  }
  EXPECT_EQ(text(L"zhushouLabel").rfind(L"<f 1>助手:", 0), 0u);
  // The font tags count as markup only while this is on; otherwise the label would show them as
  // text.
  EXPECT_TRUE(driver_->Find(L"systemLabel")->IsShowHtml());
}

TEST_F(MasterWndTest, ADeletedEffectReachesItsListFileThroughTheReloadHandler) {
  std::wstring folder;
  GetAppDataFolder(folder);
  const std::string listDir = WideToUtf8(folder) + "EffectList";
  std::filesystem::create_directories(listDir);
  const std::string list = listDir + "/Scenes.json";
  std::ofstream(list, std::ios::trunc)
      << R"({"config":{"version":"1"},"Scenes":{"data":[{"name":"keep"},{"name":"gone"}]}})";
  auto fileText = [&] {
    std::ifstream in(list);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // The window read the lists while it was built; the file's items join the list in memory.
  CEffectLoaderXML* scenes = CEffectsDepository::GetInstance()->GetLoader(4);
  ASSERT_NE(scenes, nullptr);
  for (const wchar_t* name : {L"keep", L"gone"}) {
    EffectItem item{};
    std::wcscpy(item.name, name);
    ASSERT_TRUE(scenes->AddItem(item));
  }
  // The file must still hold the entry right after this call, since the reload message waits in
  // the queue until PumpUntil dispatches it. Pumping before the next check would break that check.
  CEffectsDepository::GetInstance()->DeleteEffect(L"gone", 4);
  EXPECT_NE(fileText().find("gone"), std::string::npos) << "only the window's handler writes the file";
  ASSERT_TRUE(driver_->PumpUntil([&] { return fileText().find("gone") == std::string::npos; }, 30000));
  // An empty or unreadable file would satisfy the wait above as well; finding the other entry
  // shows that the list was rewritten and not lost.
  EXPECT_NE(fileText().find("keep"), std::string::npos);
}

TEST_F(MasterWndTest, EveryOtherMessageOfTheTableIsHandled) {
  // Some messages below carry the address of one of these locals. They live until the test ends,
  // so a handler may read them during its send or during the pump that follows.
  RECT area{10, 10, 200, 150};
  POINT point{20, 30};
  wchar_t font[260] = L"WenQuanYi Zen Hei";
  wchar_t name[260] = L"widget";
  const LPARAM packed = (40 << 16) | 30;
  struct Message {
    UINT id;
    WPARAM wParam;
    LPARAM lParam;
  };
  // The messages go to one window in this order, so the state one leaves is what the next meets.
  // UWM_CAPTURE_AREA_SELECTED, for example, comes first with an area and then with 0, which
  // cancels it.
  const std::vector<Message> table = {
      {UWM_CAMERA_COMMAND, 1, 0},
      {UWM_TRAY_NOTIFY, 0, 0x0201},
      {UWM_CAPTURE_AREA_SELECTED, 1, reinterpret_cast<LPARAM>(&area)},
      {UWM_CAPTURE_AREA_SELECTED, 0, 0},
      {UWM_GAME_CAPTURE_CHOSEN, 0, 0},
      {UWM_SCREEN_CAPTURE_CHOSEN, 0, 0},
      {UWM_WINDOW_CAPTURE_CHOSEN, 0, 0},
      {UWM_RECORD_OPEN, 0, 0},
      {UWM_RECORD_DELETE, 0, 0},
      {UWM_RECORD_MARK, 0, 0},
      {UWM_SHOW_FILE_MISSING_CUE, 0, 0},
      {UWM_HIDE_LIVE_EFFECT_BOARD, 0, 0},
      {UWM_TIP_ALREADY_IN_COMMON, 0, 0},
      {UWM_TIP_WRONG_GROUP, 0, 0},
      {UWM_TIP_NAME_EXISTS_IN_GROUP, 0, 0},
      {UWM_IMPORT_LIVE_AUDIO, 0, 0},
      {UWM_TIP_SPEAKER_MISSING, 0, 0},
      {UWM_CAMERA_CLOSED, 0, 0},
      {UWM_DISPLAY_MODE_CHANGED, 1, 0},
      {UWM_OUTPUT_SIZE_CHANGED, 540, 960},
      {UWM_SET_AERO_MODE, 1, 0},
      {UWM_AUDIO_DEVICE_CHANGED, 2, 0},
      {UWM_SHOW_SETTINGS_WINDOW, 0, 0},
      {UWM_SHOW_CUE, 0, 0},
      {UWM_SHOW_FILE_CUE, 0, 0},
      {UWM_GUIDANCE_MODE, 1, 0},
      {UWM_SET_UI_FONT, 0, reinterpret_cast<LPARAM>(font)},
      {UWM_GUIDANCE_RELOAD, 0, 0},
      {UWM_GUIDANCE_COMMAND, 1, 0},
      {UWM_LIVE_EFFECT_ERROR_CLOSED, 0, 0},
      {UWM_HIDE_FILE_INFO, 0, 0},
      {UWM_SHOW_FILE_INFO, 0, 0},
      {UWM_PREVIEW_CLICKED, 0, 0},
      {UWM_SHOW_RECORD_MENU, 0, 0},
      {UWM_SHOW_QR_WINDOW, 0, 0},
      {UWM_MOBILE_QR_START_TIMER, 0, 0},
      {UWM_MOBILE_WIFI_MODE, 0, 0},
      {UWM_MOBILE_USB_MODE, 0, 0},
      {UWM_ENTER_GAME_LIVE, 0, 0},
      {UWM_PHONE_CAMERA_ALLOWED, 1, 0},
      {UWM_LEAVE_GAME_LIVE, 0, 0},
      {UWM_MOBILE_USB_START_TIMER, 0, 0},
      {UWM_GAME_QR_SHOW, 0, 0},
      {UWM_GUIDANCE_PK_ON, 0, 0},
      {UWM_GUIDANCE_PK_OFF, 0, 0},
      {UWM_TIP_FILE_RECORDING, 0, 0},
      {UWM_LIVE_EFFECT_HOTKEY_CHANGED, 0, 0},
      {UWM_PANEL_EVENT, 3, 0},
      {UWM_GAME_WINDOW_CLOSED, 0, 0},
      {UWM_BEAUTY_FLAG1_CLEAR, 0, 0},
      {UWM_BEAUTY_FLAG2_CLEAR, 0, 0},
      {UWM_UPDATE_PROMPT, 0, 1},
      {UWM_MOVE_WIDGET, 0, reinterpret_cast<LPARAM>(&point)},
      {UWM_EFFECT_LIST_REFRESH, 4, 0},
      {UWM_EFFECT_LIST_RELOAD, 4, 0},
      {UWM_ASK_DELETE_EFFECT, 4, 0},
      {UWM_DELETE_EFFECT_CONFIRMED, 18, 0},
      {UWM_DELETE_EFFECT_CONFIRMED, 4, 0},
      {UWM_SUBTITLE_TEMPLATE_CHOSEN, 0, 0},
      {UWM_COLOR_CHOSEN, 1, 0},
      {UWM_BEGIN_AREA_CAPTURE, 0, 0},
      {UWM_HIDE_SELECTION_BOXES, 0, 0},
      {UWM_SELBOX_END_TRACK, 1, 0},
      {UWM_SELBOX_SHOWN, 1, 1},
      {UWM_SELBOX_RECT_CHANGED, 0, 1},
      {UWM_LOAD_BEAUTY_PRESET, 0, 0},
      {UWM_EFFECT_BOX_MOVED, reinterpret_cast<WPARAM>(name), packed},
      {UWM_EFFECT_BOX_RELEASED, 3, reinterpret_cast<LPARAM>(name)},
      {UWM_EFFECT_MOVED, reinterpret_cast<WPARAM>(name), packed},
      {UWM_START_GUIDE, 0x40, 0},
      {UWM_BEAUTY_TIP_CONFIRM, 0, 0},
      {UWM_BEAUTY_TIP_ANSWER, 1, 0},
      {UWM_BEAUTY_PRESET_RENAME, 0, 0},
      {UWM_BEAUTY_PRESET_EXPORT, 0, 0},
      {UWM_BEAUTY_PRESET_DELETE, 0, 0},
      {UWM_BEAUTY_PRESET_RENAMED, 0, 0},
      {UWM_BEAUTY_SAVE_ANSWER, 0, 0},
      {UWM_BEAUTY_TIP_ANSWER2, 1, 0},
      {UWM_SHOW_BEAUTY_PAGE, 0, 0},
      {UWM_SHOW_DEVICE_PAGE, 0, 0},
      {UWM_REFRESH_FACE_EFFECTS, 0, 0},
      {UWM_EFFECT_LISTS_UPDATED, 0, 0},
      // The engine's and the GPU library's families.
      {UWM_STREAMS_SCREEN_CAPTURE_STATE, 0, 100},
      {UWM_STREAMS_MONITOR_CAPTURE_STATE, 0, 0},
      {UWM_STREAMS_GAME_CAPTURE_STATE, 0, 0},
      {UWM_STREAMS_WINDOW_CAPTURE_STATE, 0, 100},
      {UWM_STREAMS_IMAGE_STATE, 0, 0},
      {0x2406, 0, 0},
      {UWM_STREAMS_CAMERA_STATE, 0, 0},
      {UWM_STREAMS_MEETING_JOINED, 0, 0},
      {UWM_STREAMS_REBROADCAST_START, 0, 0},
      {UWM_STREAMS_REBROADCAST_STOP, 0, 0},
      {UWM_STREAMS_GUIDANCE_ALL_LAYOUT, 0, 0},
      {UWM_STREAMS_GAME_START, 0, 0},
      {UWM_STREAMS_GAME_END, 0, 0},
      {0x2600, 1, 0},
      {0x2601, 1, 0},
      {0x2602, 1, 0},
      {0x2603, 1, 0},
      {UWM_STREAMS_RELEASE_SOURCE, 2, 0},
      {UWM_STREAMS_RTMP_STREAM_BEGIN, 0, 0},
      {UWM_STREAMS_RTMP_STREAM_END, 0, 0},
      {UWM_STREAMS_CAMERA_ERROR, 5, 0},
      {UWM_STREAMS_ORIENTATION_CHANGED, 0, 0},
      {UWM_STREAMS_AR_STATE, 1, 0},
      {UWM_STREAMS_CAPTURE_SIZE, 100, (480 << 16) | 640},
      {UWM_STREAMS_RECORDING_FAILED, 1, 0},
      {0x3400, 0, 0},
      {0x3401, 0, 0},
      {0x3402, 0, 0},
      {0x3403, 0, 0},
      {0x3405, 330, 0},
  };
  for (const Message& m : table) {
    SCOPED_TRACE(m.id);
    // Sending runs the handler before the call returns, and the pump then handles what it posted,
    // so a failure is traced to the id being tried. The window check is fatal because the
    // remaining messages would have no window to go to.
    SendMessageW(Hwnd(), m.id, m.wParam, m.lParam);
    driver_->Pump();
    ASSERT_TRUE(IsWindow(Hwnd()));
  }
  // The camera-closed handler acts without companions: the button's text is reset.
  EXPECT_EQ(driver_->GetText(L"openCamBtn"), L"打开摄像头");
  // None of them asked the loop to end.
  MSG quit;
  EXPECT_EQ(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, 0), 0);
  EXPECT_TRUE(Visible());
}

}  // namespace
