// The rows of the main window's own handlers, by concern, and the messages it has no row for.
#include <map>

#include "MessageTableFixture.h"

namespace message_table {

// These rows cover the main window's cues, tips, pop-ups and device controls. Many of the messages
// show a window or disable one, so their restore steps hide it and enable the main window again;
// without that the next row would start from a blocked window.
TEST_F(MessageTableTest, MainWindowControlsAndCuesRows) {
  // The font message takes the address of this buffer in lParam, so the buffer has to outlive the
  // run of the table.
  wchar_t font[260] = L"DejaVu Sans";
  wchar_t originalFont[260] = L"";
  std::unique_ptr<NamaKitControl> kit;
  // The font in use is read before any row runs, because the font row's restore step sends it back
  // to the window.
  CSettings::GetInstance()->GetFont(originalFont);
  // A microphone appears after the machine's own inputs (the engine's notification tells the window).
  CPeripheralsManager::GetInstance()->RefreshAudioDevices();
  // The baseline is the number of inputs after a fresh count. The audio rows compare with it, so
  // they hold on a machine with no microphone as well as on one with several.
  const int microphones = CPeripheralsManager::GetInstance()->GetAudioDeviceCount();
  // This changes the list of devices without touching the manager's count. That separates the two
  // audio rows: after wParam 2 the manager must count one device more, after wParam 1 it must
  // still report the old number.
  auto PlugMicrophone = [] { cap::set_synthetic_audio_devices({L"Plugged Mic"}); };
  // The refresh is needed here because emptying the synthetic list does not by itself bring the
  // manager's count back to the baseline.
  auto UnplugMicrophone = [] {
    cap::set_synthetic_audio_devices({});
    CPeripheralsManager::GetInstance()->RefreshAudioDevices();
  };
  // The live-effect panel's refusals, each meant as an error tip over the board.
  // An error tip centred over the live-effect board, topmost, with its text; the board and its
  // button wait until the tip is closed.
  auto TipOverBoard = [&](const char* name, UINT id, const wchar_t* text, const wchar_t* code) {
    // Builds one row per refusal; the rows differ in message, text and code. The check captures
    // the two string pointers by value, since the parameters are gone by the time the row runs.
    // The string literals they point to last for the whole program.
    return Row{.name = name,
               .id = id,
               .arrange = [&](Row&) { ASSERT_NE(ShowBoard(), nullptr); },
               .check =
                   [&, text, code](const Observed&) {
                     const HWND tip = window_->GetErrorTip()->GetHWND();
                     const HWND board = window_->GetLiveEffectBoard()->GetHWND();
                     EXPECT_TRUE(Shown(tip));
                     EXPECT_TRUE(Topmost(tip));
                     // The expected corner is the board's centre less half the tip's size. A board
                     // from 100 to 500 has its centre at 300, so a tip 200 wide must start at 200.
                     // Each half is rounded down separately, and a different order of the
                     // divisions could be one pixel off.
                     const RECT b = WindowRect(board), t = WindowRect(tip);
                     EXPECT_TRUE(At(tip, b.left + (b.right - b.left) / 2 - (t.right - t.left) / 2,
                                    b.top + (b.bottom - b.top) / 2 - (t.bottom - t.top) / 2))
                         << Show(t);
                     // The label's text is wrapped in the toolkit's font markup, so the expected
                     // string has to carry the same tags. The code label below is wrapped
                     // likewise, even when its code is empty.
                     EXPECT_EQ(Label(window_->GetErrorTip(), L"liveEffectErrorLabel"),
                               std::wstring(L"<f 1>") + text + L"</f>");
                     EXPECT_EQ(Label(window_->GetErrorTip(), L"liveEffectErrorCodeLabel"),
                               std::wstring(L"<f 1>") + code + L"</f>");
                     // While the tip is up neither the board nor the button that opens it may take
                     // input.
                     EXPECT_FALSE(IsWindowEnabled(board));
                     EXPECT_FALSE(driver_->IsEnabled(L"specialEffBtn"));
                   },
               .restore =
                   [&] {
                     // The tip's own button gives the board and its button back.
                     Hide(window_->GetErrorTip()->GetHWND());
                     // Hiding the tip does not enable anything. This message gives the board and
                     // its button back, and it is tested in a row of its own further down.
                     SendMessageW(Hwnd(), UWM_LIVE_EFFECT_ERROR_CLOSED, 0, 0);
                     Hide(window_->GetLiveEffectBoard()->GetHWND());
                   }};
  };

  // The rows depend on the locals above through references and addresses, so those locals have to
  // stay in scope until the run at the end of the test.
  const std::vector<Row> table = {
      {.name = "UWM_CAMERA_COMMAND open",
       .id = UWM_CAMERA_COMMAND,
       .wParam = 1,
       .handled = true,
       .check =
           [&](const Observed&) {
             // The worker opens the camera; the engine's report changes the button.
             EXPECT_TRUE(Until([&] { return Source(StreamTypeCamera); }));
             // The source and the button are waited for separately: the button changes on the
             // engine's report, which can arrive after the source is already there.
             EXPECT_TRUE(Until([&] { return ControlText(L"openCamBtn") == L"关闭摄像头"; }));
           },
       .restore = [&] { Camera(false); }},
      {.name = "UWM_SET_MEDIA_VOLUME",
       .id = UWM_SET_MEDIA_VOLUME,
       .lParam = 70,
       .arrange =
           [&](Row&) {
             // Each starting value differs from what the check expects of the media volume, while
             // the live-effect pair is set to recognisable values that must survive.
             MediaVolumeSettings volumes{10, false, 33, true};
             CSettings::GetInstance()->SetMediaVolumes(&volumes);
           },
       .check =
           [&](const Observed&) {
             // The message sets the media volume to 70 and also switches it on, although it was
             // stored as off. The live-effect volume stays at 33 and enabled, which shows that the
             // record was updated in part and not replaced.
             const MediaVolumeSettings stored = StoredVolumes();
             EXPECT_EQ(stored.mediaVolume, 70);
             EXPECT_TRUE(stored.isEnalbeMediaVolume);
             EXPECT_EQ(stored.liveEffectVolume, 33);
             EXPECT_TRUE(stored.isEnableLiveEffectVolume);
           }},
      {.name = "UWM_SHOW_FILE_MISSING_CUE",
       .id = UWM_SHOW_FILE_MISSING_CUE,
       .check = [&](const Observed&) { ExpectCue(window_->GetFileCue(), 165, L"fileEisxtLabelUI", L"文件不存在了"); },
       .restore = [&] { Hide(window_->GetFileCue()->GetHWND()); }},
      TipOverBoard("UWM_TIP_ALREADY_IN_COMMON", UWM_TIP_ALREADY_IN_COMMON, L"常用中已经存在当前文件!", L""),
      TipOverBoard("UWM_TIP_WRONG_GROUP", UWM_TIP_WRONG_GROUP, L"当前选择的分组不正确!", L""),
      TipOverBoard("UWM_TIP_NAME_EXISTS_IN_GROUP", UWM_TIP_NAME_EXISTS_IN_GROUP, L"当前分组中已经存在相同文件名的文件!",
                   L""),
      TipOverBoard("UWM_TIP_SPEAKER_MISSING", UWM_TIP_SPEAKER_MISSING, L"扬声器未插入!", L" "),
      {.name = "UWM_CAMERA_CLOSED",
       .id = UWM_CAMERA_CLOSED,
       .arrange =
           [&](Row&) {
             Camera(true);
             // The button must already read as open before the message is sent. Otherwise the late
             // report of the opening camera could change the text after the check had looked at
             // it.
             ASSERT_TRUE(Until([&] { return ControlText(L"openCamBtn") == L"关闭摄像头"; }));
           },
       .check =
           [&](const Observed&) {
             // There is no waiting here: by the time the check runs the source has to be gone and
             // the button back to its opening text.
             EXPECT_FALSE(Source(StreamTypeCamera));
             EXPECT_EQ(ControlText(L"openCamBtn"), L"打开摄像头");
           }},
      {.name = "UWM_AUDIO_DEVICE_CHANGED",
       .id = UWM_AUDIO_DEVICE_CHANGED,
       .wParam = 2,
       .arrange = [&](Row&) { PlugMicrophone(); },
       .check =
           [&](const Observed&) {
             CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
             // The count is asserted first because the next line uses it as an index. The new
             // device is expected at the end: with two inputs before, the count is 3 and the
             // plugged microphone has index 2.
             ASSERT_EQ(devices->GetAudioDeviceCount(), microphones + 1);
             EXPECT_EQ(devices->GetAudioDeviceName(devices->GetAudioDeviceCount() - 1), L"Plugged Mic");
           },
       .restore = [&] { UnplugMicrophone(); }},
      {.name = "UWM_AUDIO_DEVICE_CHANGED no device change",
       .id = UWM_AUDIO_DEVICE_CHANGED,
       .wParam = 1,
       .arrange = [&](Row&) { PlugMicrophone(); },
       .check =
           [&](const Observed&) { EXPECT_EQ(CPeripheralsManager::GetInstance()->GetAudioDeviceCount(), microphones); },
       .restore = [&] { UnplugMicrophone(); }},
      {.name = "UWM_SHOW_SETTINGS_WINDOW",
       .id = UWM_SHOW_SETTINGS_WINDOW,
       .check =
           [&](const Observed&) {
             // The settings window acts as a modal one: it is on top, centred over the main
             // window, and the main window is disabled until it closes.
             const HWND settings = window_->GetSystemWnd()->GetHWND();
             EXPECT_TRUE(Shown(settings));
             EXPECT_TRUE(Topmost(settings));
             EXPECT_TRUE(CentredOverMain(settings)) << Show(WindowRect(settings));
             EXPECT_FALSE(IsWindowEnabled(Hwnd()));
             // Its close button gives the main window its input back.
             EXPECT_TRUE(
                 CUITestDriver(&window_->GetSystemWnd()->GetPaintManager()).Inject(L"closeBtn", DUI_MSGTYPE_CLICK));
             // The click went through a driver made for the settings window's own paint manager,
             // since the button belongs to that window and not to the main one.
             EXPECT_FALSE(Shown(settings));
             EXPECT_TRUE(IsWindowEnabled(Hwnd()));
           },
       .restore =
           [&] {
             // The check has normally closed the window already. The two lines matter when it
             // failed halfway, as a disabled main window would spoil the rows after it.
             Hide(window_->GetSystemWnd()->GetHWND());
             EnableWindow(Hwnd(), TRUE);
           }},
      {.name = "UWM_SHOW_CUE",
       .id = UWM_SHOW_CUE,
       .check = [&](const Observed&) { ExpectCue(window_->GetCue(), 162); },
       .restore = [&] { Hide(window_->GetCue()->GetHWND()); }},
      {.name = "UWM_SHOW_FILE_CUE",
       .id = UWM_SHOW_FILE_CUE,
       .check = [&](const Observed&) { ExpectCue(window_->GetFileCue(), 165); },
       .restore = [&] { Hide(window_->GetFileCue()->GetHWND()); }},
      {.name = "UWM_SET_UI_FONT",
       .id = UWM_SET_UI_FONT,
       .lParam = reinterpret_cast<LPARAM>(font),
       .check =
           [&](const Observed&) {
             // The sizes are listed by font id: 14 for id 0, 12 for id 1, 10 for id 2 and 16 for
             // id 3. The message changes the face of all four while the sizes have to stay at
             // these values.
             const int sizes[] = {14, 12, 10, 16};
             for (int id = 0; id < 4; ++id) {
               const DuiLib::TFontInfo* info = window_->GetPaintManager().GetFontInfo(id);
               // The pointer is asserted before it is used below, and the id is printed because
               // the loop alone would not tell which font failed.
               ASSERT_NE(info, nullptr) << id;
               EXPECT_EQ(std::wstring(info->sFontName.GetData()), font) << id;
               EXPECT_EQ(info->iSize, sizes[id]) << id;
             }
           },
       .restore = [&] { SendMessageW(Hwnd(), UWM_SET_UI_FONT, 0, reinterpret_cast<LPARAM>(originalFont)); }},
      {.name = "UWM_LIVE_EFFECT_ERROR_CLOSED",
       .id = UWM_LIVE_EFFECT_ERROR_CLOSED,
       .arrange =
           [&](Row&) {
             ASSERT_NE(ShowBoard(), nullptr);
             // The board and the button are disabled by hand, in the state an error tip leaves
             // them in. If they started enabled, the check would pass without the message doing
             // anything.
             EnableWindow(window_->GetLiveEffectBoard()->GetHWND(), FALSE);
             Control(L"specialEffBtn")->SetEnabled(false);
           },
       .check =
           [&](const Observed&) {
             EXPECT_TRUE(driver_->IsEnabled(L"specialEffBtn"));
             EXPECT_TRUE(IsWindowEnabled(window_->GetLiveEffectBoard()->GetHWND()));
           },
       .restore =
           [&] {
             // The board is enabled here as well, so that a failed check does not leave it
             // unusable for other rows.
             EnableWindow(window_->GetLiveEffectBoard()->GetHWND(), TRUE);
             Hide(window_->GetLiveEffectBoard()->GetHWND());
           }},
      {.name = "UWM_HIDE_FILE_INFO",
       .id = UWM_HIDE_FILE_INFO,
       .arrange = [&](Row&) { ::ShowWindow(window_->GetFileInfo()->GetHWND(), SW_SHOWNOACTIVATE); },
       .check = [&](const Observed&) { EXPECT_FALSE(Shown(window_->GetFileInfo()->GetHWND())); }},
      {.name = "UWM_SHOW_FILE_INFO",
       .id = UWM_SHOW_FILE_INFO,
       .check =
           [&](const Observed&) {
             // Nothing is hovered: the pop-up shows at the pointer without a time line.
             const HWND info = window_->GetFileInfo()->GetHWND();
             // The pointer's position is read after the message was handled, so the expected place
             // rests on the pointer not moving in between.
             POINT cursor{};
             GetCursorPos(&cursor);
             EXPECT_TRUE(Shown(info));
             EXPECT_TRUE(Topmost(info));
             // The pop-up starts 20 pixels below the pointer and at the same x, so a pointer at
             // (300, 200) puts its corner at (300, 220).
             EXPECT_TRUE(At(info, cursor.x, cursor.y + 20)) << Show(WindowRect(info));
             EXPECT_FALSE(ControlShown(window_->GetFileInfo(), L"fileTimeLabel"));
           },
       .restore = [&] { Hide(window_->GetFileInfo()->GetHWND()); }},
      {.name = "UWM_SHOW_RECORD_MENU",
       .id = UWM_SHOW_RECORD_MENU,
       // The message carries no point: a point in lParam is not where the menu goes.
       .lParam = MAKELPARAM(120, 90),
       .check =
           [&](const Observed&) {
             HWND menu = nullptr;
             // The menu is a window created on demand, so it is looked up by its class name until
             // it is visible. The predicate stores the handle in "menu", which the lines after the
             // wait go on using.
             ASSERT_TRUE(Until([&] {
               menu = FindWindowW(L"MenuWnd", nullptr);
               return Shown(menu);
             }));
             // The device tab's selected recording keeps the click point in the main window's client
             // pixels; no right click of the tab fills it, so it is the client area's corner.
             POINT at = window_->GetDevTab()->GetSelectedRecord().ptMouse;
             // The point sent in lParam must differ from the recorded one. If they were equal, the
             // position check could not tell which of them the menu had used.
             ASSERT_FALSE(at.x == 120 && at.y == 90);
             ClientToScreen(Hwnd(), &at);
             EXPECT_TRUE(At(menu, at.x, at.y)) << Show(WindowRect(menu));
             // The close request is posted, so the menu is still there when the call returns.
             // Waiting for it to be destroyed keeps it from lingering into later rows.
             PostMessageW(menu, WM_CLOSE, 0, 0);
             EXPECT_TRUE(Until([&] { return !IsWindow(menu); }));
           }},
      {.name = "UWM_TIP_FILE_RECORDING",
       .id = UWM_TIP_FILE_RECORDING,
       .check =
           [&](const Observed&) {
             // This is the same cue and offset as in the UWM_SHOW_CUE row, with the label and its
             // text checked as well.
             ExpectCue(window_->GetCue(), 162, L"camOpenCueLabel", L"当前文件正在录制，无法删除!");
           },
       .restore = [&] { Hide(window_->GetCue()->GetHWND()); }},
      {.name = "UWM_ASK_DELETE_EFFECT",
       .id = UWM_ASK_DELETE_EFFECT,
       .wParam = kCategoryWidgets,
       .check =
           [&](const Observed&) {
             const HWND box = window_->GetMessageBox()->GetHWND();
             EXPECT_TRUE(Shown(box));
             EXPECT_TRUE(Topmost(box));
             // The box's corner lies 150 pixels left of and 75 pixels above the point that Centre
             // returns.
             EXPECT_TRUE(At(box, Centre().x - 150, Centre().y - 75)) << Show(WindowRect(box));
             EXPECT_EQ(Label(window_->GetMessageBox(), L"lianmaiLabel"), L"是否删除特效文件？");
             EXPECT_FALSE(IsWindowEnabled(Hwnd()));
           },
       .restore =
           [&] {
             // The question is left unanswered, so the box is hidden and the main window enabled
             // by hand.
             Hide(window_->GetMessageBox()->GetHWND());
             EnableWindow(Hwnd(), TRUE);
           }},
      {.name = "UWM_START_GUIDE",
       .id = UWM_START_GUIDE,
       .wParam = GetGuideEventBit(L"START_BEAUTY"),
       .arrange =
           [&](Row&) {
             GuideSettings guides{};
             CSettings::GetInstance()->GetGuides(&guides);
             // The one bit is cleared and the others are kept: a status of 6 with a bit of 2
             // becomes 4. The guide then counts as not shown yet, which lets the message open it.
             // The cast matches the signed type of the stored status.
             guides.OpenedStatus &= ~static_cast<int32_t>(GetGuideEventBit(L"START_BEAUTY"));
             CSettings::GetInstance()->SetGuides(&guides);
           },
       .check =
           [&](const Observed&) {
             // The manager is reached through a pointer that may be null, so it is asserted before
             // the next line uses it.
             ASSERT_NE(window_->GetGuideManager(), nullptr);
             EXPECT_TRUE(window_->GetGuideManager()->IsGuideVisible());
             GuideSettings guides{};
             CSettings::GetInstance()->GetGuides(&guides);
             // Showing the guide has to put back the bit the arrange step cleared. This is what
             // marks it as opened in the stored settings.
             EXPECT_NE(guides.OpenedStatus & static_cast<int32_t>(GetGuideEventBit(L"START_BEAUTY")), 0);
           },
       .restore = [&] { Hide(window_->GetGuideManager()->GetGuideWnd().GetHWND()); }},
      {.name = "UWM_REFRESH_FACE_EFFECTS",
       .id = UWM_REFRESH_FACE_EFFECTS,
       .arrange =
           [&](Row&) {
             // The camera's frames pass the face kit; the refresh its opening asked for is done once
             // a few of them have.
             kit = std::make_unique<NamaKitControl>(Win32ExecutableDir() + "/nama-6-0.so");
             // Without a working kit there would be no call log to read, and the waits below would
             // run until they time out.
             ASSERT_TRUE(kit->ok());
             Camera(true);
             // The log is emptied once the camera is on, so the rendered frames counted next are
             // ones made after that point.
             kit->ClearCallLog();
             // Three render calls are asked for because a single frame could still belong to the
             // start of the camera.
             ASSERT_TRUE(Until([&] { return kit->Calls("fuRenderItems").size() >= 3; }));
             // Emptied a second time so that a rebuild found by the check is not one recorded
             // before this point.
             kit->ClearCallLog();
           },
       // The kit rebuilds its state and takes every setting again at its next frame. On a busy machine
       // the kit may still be settling after the refresh the camera's opening asked for, whose
       // rebuild came before the log was cleared, and a refresh asked meanwhile joins that settling:
       // the message is sent again until a rebuild follows it.
       .check =
           [&](const Observed&) {
             // The predicate has a side effect: a poll that finds no rebuild in the log sends the
             // message again and reports false, so the wait goes on. The loop ends at the first
             // fuOnDeviceLost, however many times the message was sent.
             EXPECT_TRUE(Until([&] {
               if (!kit->Calls("fuOnDeviceLost").empty()) return true;
               SendMessageW(Hwnd(), UWM_REFRESH_FACE_EFFECTS, 0, 0);
               return false;
             }));
           },
       .restore =
           [&] {
             kit.reset();
             Camera(false);
           }},
      {.name = "UWM_SHADEWORKS_BEAUTY_ERROR",
       .id = UWM_SHADEWORKS_BEAUTY_ERROR,
       .check =
           [&](const Observed&) {
             const HWND tip = window_->GetErrorTip()->GetHWND();
             EXPECT_TRUE(Shown(tip));
             EXPECT_TRUE(Topmost(tip));
             // This tip is centred over the main window, while the tips of the live-effect panel
             // are centred over the board.
             EXPECT_TRUE(CentredOverMain(tip)) << Show(WindowRect(tip));
             // The text is searched for and not compared whole, because the label may hold markup
             // or further words around it.
             EXPECT_NE(Label(window_->GetErrorTip(), L"liveEffectErrorLabel").find(L"操作系统错误，美颜功能不可用！"),
                       std::wstring::npos);
           },
       .restore = [&] { Hide(window_->GetErrorTip()->GetHWND()); }},
      {.name = "UWM_SHADEWORKS_GL_VERSION 330",
       .id = UWM_SHADEWORKS_GL_VERSION,
       .wParam = 330,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_SHADEWORKS_GL_VERSION 300",
       .id = UWM_SHADEWORKS_GL_VERSION,
       .wParam = 300,
       .check =
           [&](const Observed&) {
             // Version 330 in the row above changes nothing and 300 brings up the tip, so the two
             // rows enclose the lowest version that is accepted. The text has to name the version
             // that was reported.
             EXPECT_TRUE(Shown(window_->GetErrorTip()->GetHWND()));
             EXPECT_NE(Label(window_->GetErrorTip(), L"liveEffectErrorLabel").find(L"opengl:300"), std::wstring::npos);
           },
       .restore = [&] { Hide(window_->GetErrorTip()->GetHWND()); }},
  };
  RunRows(table);
}

// The capture rows partly build on each other, so their order in the table matters: the row for a
// cancelled area ends the capture that the row for a chosen area has started.
TEST_F(MessageTableTest, MainWindowCapturesRows) {
  // The region's address travels in lParam, so it has to outlive the run. It spans 320 by 240
  // pixels.
  RECT region{100, 100, 420, 340};
  // A capture's state in the partner game window: its close button while it runs, else its open one.
  auto CaptureStateRow = [&](const char* name, UINT id, bool on, const std::wstring& button) {
    // The check copies "on" and "button", because both are gone when the row runs; the lambda
    // could not refer to them safely. The flag serves twice: as the message's wParam and as the
    // expected state of the buttons.
    return Row{.name = name, .id = id, .wParam = on ? 1u : 0u, .check = [&, on, button](const Observed&) {
                 // The control names are put together from the suffix: "FullScreenCapture" gives
                 // btnCloseFullScreenCapture and btnFullScreenCapture. The temporary string lives
                 // until the end of the whole statement, so its c_str stays valid during the call.
                 EXPECT_EQ(ControlShown(window_->GetGameWnd(), (L"btnClose" + button).c_str()), on);
                 // The second button must show the opposite state, so a window that shows both
                 // buttons or neither fails the row.
                 EXPECT_EQ(ControlShown(window_->GetGameWnd(), (L"btn" + button).c_str()), !on);
               }};
  };

  const std::vector<Row> table = {
      {.name = "UWM_CAPTURE_AREA_SELECTED chosen",
       .id = UWM_CAPTURE_AREA_SELECTED,
       .wParam = 1,
       .lParam = reinterpret_cast<LPARAM>(&region),
       .handled = true,
       .check = [&](const Observed&) { EXPECT_TRUE(Until([&] { return Source(StreamTypeDesktopRegion); })); }},
      {.name = "UWM_CAPTURE_AREA_SELECTED cancelled",
       .id = UWM_CAPTURE_AREA_SELECTED,
       .handled = true,
       .arrange = [&](Row&) { ASSERT_TRUE(Until([&] { return Source(StreamTypeDesktopRegion); })); },
       .check = [&](const Observed&) { EXPECT_FALSE(Source(StreamTypeDesktopRegion)); }},
      // The display, window and game captures belong to game live's layouts; the plain layout has
      // the engine release them again.
      {.name = "UWM_GAME_CAPTURE_CHOSEN",
       .id = UWM_GAME_CAPTURE_CHOSEN,
       .arrange =
           [&](Row&) {
             // The layout has to be entered before the capture is opened, since the plain layout
             // would have the engine release it again.
             EnterGameLive();
             ASSERT_TRUE(Engine()->OpenMonitorCapture(0));
             // The capture starts with a delay. Unless it is running when the message arrives, its
             // absence in the check would prove nothing.
             ASSERT_TRUE(Until([&] { return Source(StreamTypeMonitorCapture); }));
           },
       .check =
           [&](const Observed&) {
             // The display capture goes first; no game was picked, so none is captured.
             EXPECT_FALSE(Source(StreamTypeMonitorCapture));
             EXPECT_FALSE(Source(StreamTypeGame));
           },
       .restore = [&] { LeaveGameLive(); }},
      {.name = "UWM_SCREEN_CAPTURE_CHOSEN",
       .id = UWM_SCREEN_CAPTURE_CHOSEN,
       .arrange = [&](Row&) { EnterGameLive(); },
       .check =
           [&](const Observed&) {
             // The source appearing in the engine and the button changing in the partner game
             // window are two steps, so each gets a wait of its own.
             EXPECT_TRUE(Until([&] { return Source(StreamTypeMonitorCapture); }));
             // The engine's report of the running capture reaches the partner game window.
             EXPECT_TRUE(Until([&] { return ControlShown(window_->GetGameWnd(), L"btnCloseFullScreenCapture"); }));
           },
       .restore = [&] { LeaveGameLive(); }},
      {.name = "UWM_WINDOW_CAPTURE_CHOSEN",
       .id = UWM_WINDOW_CAPTURE_CHOSEN,
       .arrange =
           [&](Row& row) {
             EnterGameLive();
             // The main window captures itself here: its handle is a valid window at any time in
             // the test, so no other program is needed.
             row.wParam = reinterpret_cast<WPARAM>(Hwnd());
           },
       .check = [&](const Observed&) { EXPECT_TRUE(Until([&] { return Source(StreamTypeWindow); })); },
       .restore = [&] { LeaveGameLive(); }},
      {.name = "UWM_STREAMS_SCREEN_CAPTURE_STATE 1",
       .id = UWM_STREAMS_SCREEN_CAPTURE_STATE,
       .wParam = 1,
       // The region becomes the engine's priority source, which shows nowhere by itself.
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_SCREEN_CAPTURE_STATE 0",
       .id = UWM_STREAMS_SCREEN_CAPTURE_STATE,
       .arrange =
           [&](Row&) {
             // The button is first put into its running state, selected and with the text for
             // closing. Without this it would already look as the check expects and the message
             // would not be tested.
             SetSelected(L"screenCaptureBtn", true, false);
             Control(L"screenCaptureBtn")->SetText(L"关闭捕捉");
           },
       .check =
           [&](const Observed&) {
             EXPECT_FALSE(Selected(L"screenCaptureBtn"));
             EXPECT_EQ(ControlText(L"screenCaptureBtn"), L"屏幕捕捉");
           }},
      CaptureStateRow("UWM_STREAMS_MONITOR_CAPTURE_STATE 1", UWM_STREAMS_MONITOR_CAPTURE_STATE, true,
                      L"FullScreenCapture"),
      CaptureStateRow("UWM_STREAMS_MONITOR_CAPTURE_STATE 0", UWM_STREAMS_MONITOR_CAPTURE_STATE, false,
                      L"FullScreenCapture"),
      CaptureStateRow("UWM_STREAMS_GAME_CAPTURE_STATE 1", UWM_STREAMS_GAME_CAPTURE_STATE, true,
                      L"SpecificGameScreenCapture"),
      CaptureStateRow("UWM_STREAMS_GAME_CAPTURE_STATE 0", UWM_STREAMS_GAME_CAPTURE_STATE, false,
                      L"SpecificGameScreenCapture"),
      CaptureStateRow("UWM_STREAMS_WINDOW_CAPTURE_STATE 1", UWM_STREAMS_WINDOW_CAPTURE_STATE, true,
                      L"SpecificWndScreenCapture"),
      CaptureStateRow("UWM_STREAMS_WINDOW_CAPTURE_STATE 0", UWM_STREAMS_WINDOW_CAPTURE_STATE, false,
                      L"SpecificWndScreenCapture"),
      {.name = "UWM_STREAMS_IMAGE_STATE 1",
       .id = UWM_STREAMS_IMAGE_STATE,
       .wParam = 1,
       // The picture becomes the engine's priority source, which shows nowhere by itself.
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_CAMERA_STATE 1",
       .id = UWM_STREAMS_CAMERA_STATE,
       .wParam = 1,
       .check = [&](const Observed&) { EXPECT_EQ(ControlText(L"openCamBtn"), L"关闭摄像头"); }},
      {.name = "UWM_STREAMS_CAMERA_STATE 0",
       .id = UWM_STREAMS_CAMERA_STATE,
       .check = [&](const Observed&) { EXPECT_EQ(ControlText(L"openCamBtn"), L"打开摄像头"); }},
      {.name = "UWM_STREAMS_CAMERA_ERROR",
       .id = UWM_STREAMS_CAMERA_ERROR,
       .wParam = 1,
       .check =
           [&](const Observed&) {
             const HWND tip = window_->GetErrorTip()->GetHWND();
             EXPECT_TRUE(Shown(tip));
             EXPECT_TRUE(CentredOverMain(tip)) << Show(WindowRect(tip));
             EXPECT_NE(Label(window_->GetErrorTip(), L"liveEffectErrorLabel").find(L"摄像头被占用"),
                       std::wstring::npos);
             // The code in the text is the message's wParam, 1 in this row, so the label must end
             // up carrying the number that was sent.
             EXPECT_NE(Label(window_->GetErrorTip(), L"liveEffectErrorCodeLabel").find(L" errorCode：1"),
                       std::wstring::npos);
           },
       .restore = [&] { Hide(window_->GetErrorTip()->GetHWND()); }},
      {.name = "UWM_STREAMS_CAPTURE_SIZE",
       .id = UWM_STREAMS_CAPTURE_SIZE,
       .wParam = static_cast<WPARAM>(MAKELPARAM(1, 1)),
       .lParam = MAKELPARAM(1920, 1080),
       .arrange = [&](Row&) { ShowBoxes(); },
       .check = [&](const Observed&) { EXPECT_FALSE(AnyBoxShown()); }},
  };
  RunRows(table);
}

// The rows work on the stored beauty record, the widget list and the subtitle templates. Some
// leave their result for the next one: the widget "moon" is added by the list refresh, and the
// reload row then needs it to be listed.
TEST_F(MessageTableTest, MainWindowEffectsRows) {
  // Sent by address in lParam, so it is declared ahead of the table and must stay alive while the
  // rows run.
  POINT widgetPoint{70, 80};
  wchar_t widgetName[64] = L"tablewidget";
  // The subtitle templates' folder: every file below it by relative path, with a hash of its bytes.
  const fs::path templates = SubtitleTemplateFile("");
  // Takes a snapshot of the folder as a map from relative path to content hash. Comparing two
  // snapshots shows a file that was added, removed or changed. Directories are passed over, so an
  // empty folder would go unnoticed.
  auto templateFiles = [&] {
    std::map<std::string, size_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(templates)) {
      if (entry.is_regular_file())
        files[entry.path().lexically_relative(templates).string()] =
            std::hash<std::string>()(system_test::ReadText(entry.path().string()));
    }
    return files;
  };
  // Filled at the end of an arrange step and compared in the check of the same row, so it has to
  // live outside both lambdas.
  std::map<std::string, size_t> templatesBefore;

  const std::vector<Row> table = {
      {.name = "UWM_UPDATE_PROMPT show",
       .id = UWM_UPDATE_PROMPT,
       .check =
           [&](const Observed& b) {
             // Both store buttons carry the mark; the subtitle page's button stays hidden as its page
             // keeps it.
             EXPECT_TRUE(ShowsUpdateMark(BeautyControl(L"storeEffectBtn")));
             EXPECT_TRUE(ShowsUpdateMark(SubtitleControl(L"storeEffectBtn")));
             // The mark is set on a button that its page hides, so visibility is checked apart
             // from the mark: putting the mark on must not bring the button up.
             EXPECT_FALSE(SubtitleControl(L"storeEffectBtn")->IsVisible());
             Unchanged(b);
           }},
      {.name = "UWM_UPDATE_PROMPT hide",
       .id = UWM_UPDATE_PROMPT,
       .lParam = 1,
       .arrange = [&](Row&) { SendMessageW(Hwnd(), UWM_UPDATE_PROMPT, 0, 0); },
       .check =
           [&](const Observed&) {
             // An empty image name means no mark. The arrange step sent the same message with
             // lParam 0 first, so there was a mark to take away.
             EXPECT_EQ(std::wstring(BeautyControl(L"storeEffectBtn")->GetForeImage()), L"");
             EXPECT_EQ(std::wstring(SubtitleControl(L"storeEffectBtn")->GetForeImage()), L"");
           }},
      {.name = "UWM_MOVE_WIDGET",
       .id = UWM_MOVE_WIDGET,
       .lParam = reinterpret_cast<LPARAM>(&widgetPoint),
       .arrange = [&](Row&) { StartWidget(); },
       .check =
           [&](const Observed&) {
             // The engine places the widget by its top-left corner as last drawn: it moved up to
             // about the point.
             EXPECT_LT(WidgetBase().y, kWidgetStart.y - 100);
             // Its place is stored for the next start.
             const BeautificationSettings stored = StoredBeauty();
             // The count is asserted before the first entry is read, since entry 0 means nothing
             // when no widget is stored.
             ASSERT_EQ(stored.widgetCount, 1);
             EXPECT_STREQ(stored.widgetInfo[0].widgetName, kWidget);
           },
       .restore = [&] { StopWidget(); }},
      {.name = "UWM_EFFECT_LIST_REFRESH widgets",
       .id = UWM_EFFECT_LIST_REFRESH,
       .wParam = kCategoryWidgets,
       .arrange = [&](Row&) { AddListedWidget("moon"); },
       .check =
           [&](const Observed&) {
             // The widget page shows the new one; the list is written back with it.
             EXPECT_TRUE(WidgetListed(L"moon"));
             // The page and the file on disk are checked separately, because the widget could show
             // on the page without being written back.
             EXPECT_NE(ListText().find("moon"), std::string::npos);
           }},
      {.name = "UWM_EFFECT_LIST_RELOAD",
       .id = UWM_EFFECT_LIST_RELOAD,
       .wParam = kCategoryWidgets,
       // The widget is gone from the list in memory; the file and the widget page still name it.
       .arrange =
           [&](Row&) {
             // This holds because the row before it added the widget. Running this row without
             // that one would stop here.
             ASSERT_TRUE(WidgetListed(L"moon"));
             // The item is taken out of the loader's memory alone, which makes the memory differ
             // from the file and the page. The message has to bring the other two in line with it.
             CEffectsDepository::GetInstance()->GetLoader(kCategoryWidgets)->RemoveItem(L"moon", false);
           },
       .check =
           [&](const Observed&) {
             // The list is written as it stands, and the page shows it so.
             EXPECT_EQ(ListText().find("moon"), std::string::npos);
             // The other widget must still be in the file, so an emptied or truncated list does
             // not pass as a successful removal.
             EXPECT_NE(ListText().find(Text(kListedWidget)), std::string::npos);
             EXPECT_FALSE(WidgetListed(L"moon"));
             EXPECT_TRUE(WidgetListed(kListedWidget));
           }},
      {.name = "UWM_DELETE_EFFECT_CONFIRMED subtitle",
       .id = UWM_DELETE_EFFECT_CONFIRMED,
       .wParam = kCategorySubtitle,
       // The single-line subtitle runs in a designed template, unpacked from its archive.
       .arrange =
           [&](Row&) {
             SubtitleSettings record = StoredSubtitle();
             // The template is stored before the subtitle is started, because the message has no
             // parameters and the choice has to come from the settings.
             std::wcscpy(record.selectedTemplate, L"template_ocean");
             CSettings::GetInstance()->SetSubtitle(&record);
             StoreSubtitleText(L"字幕");
             SendMessageW(Hwnd(), UWM_SUBTITLE_TEMPLATE_CHOSEN, 0, 0);
             // The subtitle has to be running before the files are looked at, since the unpacked
             // template is expected on disk from here on.
             ASSERT_TRUE(Until([&] { return SubtitlePlaying(); }));
             ASSERT_TRUE(fs::exists(SubtitleTemplateFile("template_ocean.zip")));
             ASSERT_TRUE(fs::exists(SubtitleTemplateFile("template_ocean/config.json")));
             // The font box is disabled while a designed template brings its own font. The check
             // looks at it again to see that the template is still in force.
             ASSERT_FALSE(SubtitleControl(L"fontTypeComb")->IsEnabled());
             // The snapshot comes last. Taken earlier, it could miss files that were still being
             // unpacked, and the comparison would report them as a change.
             templatesBefore = templateFiles();
           },
       .check =
           [&](const Observed&) {
             // No screen asks to delete a template: the confirmation changes nothing. The
             // template's archive and what was unpacked of it stay, it stays chosen with its
             // thumbnail and its own font, and the subtitle runs on in it.
             EXPECT_EQ(templateFiles(), templatesBefore);
             EXPECT_STREQ(StoredSubtitle().selectedTemplate, L"template_ocean");
             // The label's image is searched for the template's picture by name, because the
             // stored value may hold a path or other attributes around it.
             EXPECT_NE(std::wstring(SubtitleControl(L"subtitleTemplateLabel")->GetBkImage().GetData())
                           .find(L"template_ocean.png"),
                       std::wstring::npos);
             EXPECT_FALSE(SubtitleControl(L"fontTypeComb")->IsEnabled());
             EXPECT_TRUE(SubtitlePlaying());
           },
       .restore = [&] { StopSubtitle(); }},
      {.name = "UWM_DELETE_EFFECT_CONFIRMED widget",
       .id = UWM_DELETE_EFFECT_CONFIRMED,
       .wParam = kCategoryWidgets,
       .arrange = [&](Row&) { ChooseWidgetToDelete(kListedWidget); },
       .check =
           [&](const Observed&) {
             // The package goes; the widget stays listed, to be fetched again.
             EXPECT_FALSE(fs::exists(WidgetPackage(kListedWidget)));
             // The list entry and the package are independent: deleting removes the file on disk
             // and keeps the entry on the page.
             EXPECT_TRUE(WidgetListed(kListedWidget));
           }},
      {.name = "UWM_EFFECT_BOX_MOVED",
       .id = UWM_EFFECT_BOX_MOVED,
       .wParam = reinterpret_cast<WPARAM>(widgetName),
       .arrange =
           [&](Row& row) {
             StartWidget();
             // The point is given in the preview's client pixels and converted, because the
             // message takes screen coordinates. With the preview's corner at (300, 200) the box
             // is reported at (320, 230). MAKELPARAM packs x into the low 16 bits and y into the
             // high 16.
             POINT at{20, 30};
             ClientToScreen(Preview(), &at);
             row.lParam = MAKELPARAM(at.x, at.y);
           },
       .check =
           [&](const Observed&) {
             // The widget follows the box (from where it was started, far from the box), and its new
             // place is stored.
             EXPECT_NE(WidgetBase().y, kWidgetStart.y);
             const BeautificationSettings stored = StoredBeauty();
             // The record has to hold exactly the one widget that was started; a second entry
             // would mean the move was stored as a new widget.
             ASSERT_EQ(stored.widgetCount, 1);
             EXPECT_STREQ(stored.widgetInfo[0].widgetName, kWidget);
           },
       .restore = [&] { StopWidget(); }},
      {.name = "UWM_EFFECT_MOVED",
       .id = UWM_EFFECT_MOVED,
       .wParam = reinterpret_cast<WPARAM>(widgetName),
       .arrange =
           [&](Row&) {
             StartWidget();
             BeautificationSettings record = StoredBeauty();
             // Starting the widget may already have stored it. The count is set to zero afterwards
             // so that the entry found by the check was written by the message.
             record.widgetCount = 0;
             CSettings::GetInstance()->SetBeautification(&record);
           },
       .check =
           [&](const Observed&) {
             const BeautificationSettings stored = StoredBeauty();
             ASSERT_EQ(stored.widgetCount, 1);
             EXPECT_STREQ(stored.widgetInfo[0].widgetName, kWidget);
           },
       .restore = [&] { StopWidget(); }},
      {.name = "UWM_EFFECT_LISTS_UPDATED",
       .id = UWM_EFFECT_LISTS_UPDATED,
       .arrange =
           [&](Row&) {
             // The update thread brought a widget list with one more widget.
             AddListedWidget("sun");
             // The update is read into the depository here, while the page still shows the former
             // list. The message is what makes the page follow.
             ASSERT_TRUE(CEffectsDepository::GetInstance()->ReadListUpdate(kCategoryWidgets));
           },
       .check = [&](const Observed&) { EXPECT_TRUE(WidgetListed(L"sun")); }},
  };
  RunRows(table);
}

// The rows cover the messages that several parts of the window react to. The locals above the
// table carry the selected element and the listener from an arrange step to the check of the same
// row.
TEST_F(MessageTableTest, MainWindowLayoutAndSharedRows) {
  std::unique_ptr<system_test::QueueDump> assistant;
  unsigned element = 0;

  const std::vector<Row> table = {
      {.name = "UWM_DISPLAY_MODE_CHANGED 0",
       .id = UWM_DISPLAY_MODE_CHANGED,
       .check = [&](const Observed&) { EXPECT_FALSE(MouseEnabled(L"qrcodeBtn")); }},
      {.name = "UWM_DISPLAY_MODE_CHANGED 1",
       .id = UWM_DISPLAY_MODE_CHANGED,
       .wParam = 1,
       .check = [&](const Observed&) { EXPECT_TRUE(MouseEnabled(L"qrcodeBtn")); }},
      // Composition is switched only on the one system version that has the switch: nothing shows here.
      {.name = "UWM_SET_AERO_MODE",
       .id = UWM_SET_AERO_MODE,
       .wParam = 1,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_PREVIEW_CLICKED",
       .id = UWM_PREVIEW_CLICKED,
       .arrange =
           [&](Row&) {
             ::ShowWindow(window_->GetDisplayManager()->GetHWND(), SW_SHOWNOACTIVATE);
             ::ShowWindow(window_->GetSubtitleTab()->GetDrawingBoard()->GetHWND(), SW_SHOWNOACTIVATE);
           },
       .check =
           [&](const Observed&) {
             // Both windows were shown by the arrange step, so a click on the preview has to close
             // the two of them.
             EXPECT_FALSE(Shown(window_->GetDisplayManager()->GetHWND()));
             EXPECT_FALSE(Shown(window_->GetSubtitleTab()->GetDrawingBoard()->GetHWND()));
           }},
      {.name = "UWM_STREAMS_RECT_CHANGED",
       .id = UWM_STREAMS_RECT_CHANGED,
       .arrange =
           [&](Row& row) {
             // The element is known only after the selection has run, so wParam is set here and
             // not in the table.
             element = SelectedGuidanceElement();
             row.wParam = element;
             // The box left behind somewhere else.
             const RECT r = WindowRect(FixedBox());
             // The box is moved 40 pixels off its element, so that it has to be put back by the
             // message. Left in place, it would match the element whether or not the message did
             // anything.
             SetWindowPos(FixedBox(), nullptr, r.left + 40, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
             // Listening starts after the selection and the move, so that the layout sent by those
             // steps is not mistaken for the one the message causes.
             assistant = ListenAsAssistant();
           },
       .check =
           [&](const Observed&) {
             // The box follows the element, and the assistant gets its rectangle.
             RECT r{};
             Engine()->GetStreamRect(element, &r);
             // The engine's canvas rectangle goes through the preview's client pixels to the
             // screen, where the box is measured.
             RECT box = window_->GetPreview()->CanvasToPreviewRect(r);
             ClientRectToScreen(Preview(), &box);
             EXPECT_EQ(Show(WindowRect(FixedBox())), Show(box));
             std::vector<system_test::QueueDump::Message> sent;
             ASSERT_TRUE(Until([&] { return !(sent = Received(*assistant, MSG_PARTNER_GUIDANCE_LAYOUT)).empty(); }));
             GuidanceRectRecord record;
             // The payload has to be exactly one record long before it is copied, which keeps
             // memcpy within the received bytes.
             ASSERT_EQ(sent[0].payload.size(), sizeof(record));
             std::memcpy(&record, sent[0].payload.data(), sizeof(record));
             // The assistant is sent canvas units, so the record is compared with the engine's own
             // rectangle and not with the box on the screen.
             EXPECT_EQ(record.x, r.left);
             EXPECT_EQ(record.w, r.right - r.left);
           },
       .restore =
           [&] {
             // The listener goes first, so the change back to the plain layout is not delivered to
             // it.
             assistant.reset();
             BackToPlainLayout();
           }},
      {.name = "UWM_STREAMS_ORIENTATION_CHANGED",
       .id = UWM_STREAMS_ORIENTATION_CHANGED,
       .arrange =
           [&](Row&) {
             // The window and the preview are given sizes that fit no layout, 700 wide and 100 by
             // 100. The numbers in the check can then come only from the new layout, not from what
             // was there before.
             window_->ResizeClient(700, 600);
             MoveWindow(Preview(), 0, 0, 100, 100, FALSE);
           },
       .check =
           [&](const Observed&) {
             // The window and the preview laid out for the portrait output camera.json names.
             EXPECT_EQ(ClientWidth(), 753);
             RECT preview = WindowRect(Preview());
             // The preview's corner is measured on the screen and converted to the main window's
             // client pixels, so the expected (100, 80) holds wherever the main window stands.
             POINT corner{preview.left, preview.top};
             ScreenToClient(Hwnd(), &corner);
             EXPECT_EQ(corner.x, 100);
             EXPECT_EQ(corner.y, 80);
             EXPECT_EQ(preview.right - preview.left, 328);
           }},
  };
  RunRows(table);
}

// The rows marked as quitting end the message loop, so their restore steps have to bring back what
// the exit took away. Otherwise the rows after them would run against a half-closed window.
TEST_F(MessageTableTest, MainWindowQuitPathsRows) {
  // The quit request (the quit message, Alt+F4): the loop ends, the phone-camera window goes first.
  auto QuitRequestRow = [&](const char* name, UINT id, WPARAM wParam, bool handled) {
    // The parameters are copied into the row's fields and the lambdas do not use them, so nothing
    // refers to them after the call. The two users differ in "handled": the quit message expects
    // false, the Alt+F4 key true.
    return Row{.name = name,
               .id = id,
               .wParam = wParam,
               .handled = handled,
               .quits = true,
               .arrange = [&](Row&) { ::ShowWindow(window_->GetQRCodeWnd()->GetHWND(), SW_SHOWNOACTIVATE); },
               .check = [&](const Observed&) { EXPECT_FALSE(Shown(window_->GetQRCodeWnd()->GetHWND())); },
               .restore = [&] { Hide(window_->GetQRCodeWnd()->GetHWND()); }};
  };

  const std::vector<Row> table = {
      {.name = "UWM_TRAY_NOTIFY right button",
       .id = UWM_TRAY_NOTIFY,
       .lParam = WM_RBUTTONDOWN_MSG,
       .check =
           [&](const Observed&) {
             const HWND menu = window_->GetTrayMenu()->GetHWND();
             POINT cursor{};
             GetCursorPos(&cursor);
             EXPECT_TRUE(Shown(menu));
             EXPECT_TRUE(Topmost(menu));
             const RECT r = WindowRect(menu);
             // The menu is 50 wide and 60 high, placed around the pointer's height. A pointer at
             // (400, 700) gives left 400, top 650, right 450 and bottom 710.
             EXPECT_EQ(Show(r), Show(RECT{cursor.x, cursor.y - 50, cursor.x + 50, cursor.y + 10}));
           },
       .restore = [&] { Hide(window_->GetTrayMenu()->GetHWND()); }},
      {.name = "UWM_TRAY_NOTIFY left button",
       .id = UWM_TRAY_NOTIFY,
       .lParam = WM_LBUTTONDOWN_MSG,
       .arrange =
           [&](Row&) {
             Hide(Hwnd());
             // The window is hidden and also shrunk, so the check can see both effects of the left
             // button: the window comes back and it gets its proper size.
             window_->ResizeClient(300, 200);
           },
       .check =
           [&](const Observed&) {
             EXPECT_TRUE(Visible());
             EXPECT_EQ(ClientWidth(), 753) << "the size of the portrait output";
           }},
      {.name = "UWM_EXIT_APP",
       .id = UWM_EXIT_APP,
       .quits = true,
       .arrange =
           [&](Row&) {
             // The board is made on demand. It has to exist here because the check and the restore
             // step both ask it for its window.
             ASSERT_NE(ShowBoard(), nullptr);
             for (HWND h :
                  {window_->GetSystemWnd()->GetHWND(), window_->GetQRCodeWnd()->GetHWND(),
                   window_->GetGameWnd()->GetHWND(), window_->GetCue()->GetHWND(), window_->GetFileCue()->GetHWND()})
               ::ShowWindow(h, SW_SHOWNOACTIVATE);
           },
       // The companions are gone before the loop ends.
       .check =
           [&](const Observed&) {
             // Each handle is paired with a name, so a failure says which window stayed open and
             // not just that one did.
             const std::vector<std::pair<const char*, HWND>> gone = {
                 {"settings window", window_->GetSystemWnd()->GetHWND()},
                 {"preview", Preview()},
                 {"phone-camera window", window_->GetQRCodeWnd()->GetHWND()},
                 {"partner game window", window_->GetGameWnd()->GetHWND()},
                 {"live-effect board", window_->GetLiveEffectBoard()->GetHWND()},
                 {"cue", window_->GetCue()->GetHWND()},
                 {"missing-file cue", window_->GetFileCue()->GetHWND()}};
             for (const auto& [name, h] : gone) EXPECT_FALSE(Shown(h)) << name;
           },
       .restore =
           [&] {
             ::ShowWindow(Preview(), SW_SHOW);
             // The windows are hidden even if the exit already did so, which covers a failed
             // check. The selection boxes are included because the preview is shown again just
             // before.
             for (HWND h :
                  {window_->GetSystemWnd()->GetHWND(), window_->GetQRCodeWnd()->GetHWND(),
                   window_->GetGameWnd()->GetHWND(), window_->GetLiveEffectBoard()->GetHWND(),
                   window_->GetCue()->GetHWND(), window_->GetFileCue()->GetHWND(), TempBox(), FixedBox(), EffectBox()})
               Hide(h);
           }},
      QuitRequestRow("UWM_QUIT_APP", UWM_QUIT_APP, 0, false),
      QuitRequestRow("Alt+F4", WM_SYSKEYDOWN_MSG, VK_F4_KEY, true),
      {.name = "Alt+F4 while the beauty page holds unsaved changes",
       .id = WM_SYSKEYDOWN_MSG,
       .wParam = VK_F4_KEY,
       .handled = true,
       .arrange = [&](Row&) { EditPresets(true); },
       // The save question takes over.
       .check = [&](const Observed&) { EXPECT_TRUE(Shown(Presets()->GetSaveTipWnd()->GetHWND())); },
       .restore = [&] { EditPresets(false); }},
  };
  RunRows(table);
}

// The counterpart of the tables above: most rows send a message the window has no use for and
// check that nothing changes. The timer row shows that a message without a row still has its
// effect through the toolkit.
TEST_F(MessageTableTest, MessagesWithoutARowAndTheDispatchAroundTheTable) {
  const std::vector<Row> table = {
      {.name = "UWM_WORKER_QUIT (the worker's, not the window's)",
       .id = UWM_WORKER_QUIT,
       .check =
           [&](const Observed& before) {
             Unchanged(before);
             // The worker still takes commands.
             Camera(true);
             // Switching the camera on and off again exercises the worker: had it taken the quit
             // message, it could no longer carry out the commands. The camera ends up closed, as
             // the next rows expect.
             Camera(false);
           }},
      {.name = "UWM_RECORD_MARK", .id = UWM_RECORD_MARK, .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_TRAY_MENU_SHOWN (the tray menu's)",
       .id = UWM_TRAY_MENU_SHOWN,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_IMPORT_LIVE_AUDIO (the live-effect panel's)",
       .id = UWM_IMPORT_LIVE_AUDIO,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_GUIDANCE_COMMAND",
       .id = UWM_GUIDANCE_COMMAND,
       .wParam = 1,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_LIVE_EFFECT_HOTKEY_CHANGED (the live-effect panel's)",
       .id = UWM_LIVE_EFFECT_HOTKEY_CHANGED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_PANEL_EVENT",
       .id = UWM_PANEL_EVENT,
       .wParam = 3,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_MEETING_JOINED",
       .id = UWM_STREAMS_MEETING_JOINED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_LAYOUT_NAME_CHANGED",
       .id = UWM_STREAMS_LAYOUT_NAME_CHANGED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_RECT_TYPE_CHANGED",
       .id = UWM_STREAMS_RECT_TYPE_CHANGED,
       .wParam = 1,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_RECT_FLAG_CHANGED",
       .id = UWM_STREAMS_RECT_FLAG_CHANGED,
       .wParam = 1,
       .lParam = 1,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_SHADEWORKS_MAKEUP_LOAD_FAILED",
       .id = UWM_SHADEWORKS_MAKEUP_LOAD_FAILED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_SHADEWORKS_BUNDLE_LOAD_FAILED",
       .id = UWM_SHADEWORKS_BUNDLE_LOAD_FAILED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_SHADEWORKS_SETUP_FAILED",
       .id = UWM_SHADEWORKS_SETUP_FAILED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "WM_TIMER goes on to the toolkit",
       .id = WM_TIMER,
       .wParam = kTimerAreaReports,
       .arrange = [&](Row&) { EnableWindow(Hwnd(), FALSE); },
       // The area-report timer's tick gives the main window back.
       .check = [&](const Observed&) { EXPECT_TRUE(IsWindowEnabled(Hwnd())); }},
      {.name = "another system key (F5)",
       .id = WM_SYSKEYDOWN_MSG,
       .wParam = 0x74,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "an id the table leaves free", .id = 0x403, .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "an id of the engine's range the table leaves free",
       .id = 0x2404,
       .check = [&](const Observed& b) { Unchanged(b); }},
  };
  RunRows(table);
}

// Every message id of the system's table that reaches the main window has a row, so a new id cannot be
// added without a handler; the ids below alone have none, each for its reason, and stay without.
using MainWindowRoutesTest = MasterWndTest;
// Compares the window's routes with the full list of ids in both directions. An id without a row
// fails unless it is excepted, and an excepted id fails as soon as it gets a row, so the list of
// exceptions cannot go stale.
TEST_F(MainWindowRoutesTest, EveryMessageIdHasARowBarTheOnesTheWindowLeavesAlone) {
  // The text beside each id is the reason for the exception and is printed when that id turns out
  // to have a row. An id added here must not have a handler in the main window.
  const std::map<UINT, const char*> noRow = {
      {UWM_WORKER_QUIT, "a thread message of the camera worker"},
      {UWM_TRAY_MENU_SHOWN, "the tray menu window's"},
      {UWM_IMPORT_LIVE_AUDIO, "the live-effect panel's own window's"},
      {UWM_LIVE_EFFECT_HOTKEY_CHANGED, "the live-effect panel's own window's"},
      {UWM_RECORD_MARK, "ignored"},
      {UWM_GUIDANCE_COMMAND, "ignored"},
      {UWM_PANEL_EVENT, "ignored"},
      {UWM_STREAMS_MEETING_JOINED, "ignored"},
      {UWM_STREAMS_LAYOUT_NAME_CHANGED, "ignored"},
      {UWM_STREAMS_RECT_TYPE_CHANGED, "ignored"},
      {UWM_STREAMS_RECT_FLAG_CHANGED, "ignored"},
      {UWM_SHADEWORKS_MAKEUP_LOAD_FAILED, "ignored"},
      {UWM_SHADEWORKS_BUNDLE_LOAD_FAILED, "ignored"},
      {UWM_SHADEWORKS_SETUP_FAILED, "ignored"},
  };
  // The live-effect board, made at the first press of its button, adds its row then.
  ASSERT_TRUE(driver_->Inject(L"specialEffBtn", DUI_MSGTYPE_CLICK));
  // The board has to exist before the routes are examined. Without the press above, the ids it
  // registers would be reported as having no row.
  ASSERT_NE(window_->GetLiveEffectBoard(), nullptr);
  const CMessageRoutes& routes = window_->GetRoutes();
  for (UINT id : window_messages::kAllIds) {
    const auto none = noRow.find(id);
    // The id is printed in hexadecimal, the form in which it can be looked up among the message
    // definitions. EXPECT is used so that one run reports every mismatch and does not stop at the
    // first.
    if (none == noRow.end())
      EXPECT_TRUE(routes.HasMessage(id)) << "no row for 0x" << std::hex << id;
    else
      EXPECT_FALSE(routes.HasMessage(id)) << "0x" << std::hex << id << ", " << none->second << ", has a row";
  }
}

}  // namespace message_table
