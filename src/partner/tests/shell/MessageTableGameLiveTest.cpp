// The rows of game live, the partner game, the rebroadcast, guidance mode and the guidance PK.
#include "MessageTableFixture.h"

namespace message_table {

TEST_F(MessageTableTest, GameLiveRows) {
  RECT region{100, 100, 420, 340};
  std::unique_ptr<system_test::QueueDump> assistant;

  const std::vector<Row> table = {
      // What a switch to "off" would undo is set up first: the phone-camera window and the
      // preview's boxes stay as they are.
      {.name = "UWM_GUIDANCE_MODE 0 first (no change from the start)",
       .id = UWM_GUIDANCE_MODE,
       .arrange =
           [&](Row&) {
             ::ShowWindow(window_->GetQRCodeWnd()->GetHWND(), SW_SHOWNOACTIVATE);
             ShowBoxes();
           },
       .check = [&](const Observed& b) { Unchanged(b); },
       .restore =
           [&] {
             Hide(window_->GetQRCodeWnd()->GetHWND());
             for (HWND h : {TempBox(), FixedBox(), EffectBox()}) Hide(h);
           }},
      {.name = "UWM_GUIDANCE_MODE 1",
       .id = UWM_GUIDANCE_MODE,
       .wParam = 1,
       .arrange =
           [&](Row&) {
             int rotation = 90;
             CSettings::GetInstance()->SetRotateCamera(&rotation);
             ShowPanel(L"optBeautify");
           },
       .check =
           [&](const Observed&) {
             // The custom layout, the camera unturned, the function buttons gone, the device page.
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_CUSTOM);
             int rotation = -1;
             CSettings::GetInstance()->GetRotateCamera(&rotation);
             EXPECT_EQ(rotation, 0);
             for (const wchar_t* name :
                  {L"GameOpt", L"screenCaptureBtn", L"openCamBtn", L"takePhotoBtn", L"frameManagerBtn", L"qrcodeBtn"})
               EXPECT_FALSE(Visible(name)) << Text(name);
             EXPECT_FALSE(driver_->IsEnabled(L"optFile"));
             EXPECT_EQ(driver_->GetCurSel(L"camMgrTab"), 0);
             EXPECT_EQ(driver_->GetValue(L"camMgrTabSlider"), 12);
           }},
      // What a switch to "on" would undo is set up first: the camera turned, another page, the
      // phone-camera window up.
      {.name = "UWM_GUIDANCE_MODE 1 again",
       .id = UWM_GUIDANCE_MODE,
       .wParam = 1,
       .arrange =
           [&](Row&) {
             int rotation = 90;
             CSettings::GetInstance()->SetRotateCamera(&rotation);
             ShowPanel(L"optBeautify");
             ::ShowWindow(window_->GetQRCodeWnd()->GetHWND(), SW_SHOWNOACTIVATE);
           },
       .check = [&](const Observed& b) { Unchanged(b); },
       .restore =
           [&] {
             int rotation = 0;
             CSettings::GetInstance()->SetRotateCamera(&rotation);
             Hide(window_->GetQRCodeWnd()->GetHWND());
           }},
      {.name = "UWM_GUIDANCE_MODE 0",
       .id = UWM_GUIDANCE_MODE,
       .check =
           [&](const Observed&) {
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_FULL);
             for (const wchar_t* name :
                  {L"GameOpt", L"screenCaptureBtn", L"openCamBtn", L"takePhotoBtn", L"frameManagerBtn", L"qrcodeBtn"})
               EXPECT_TRUE(Visible(name)) << Text(name);
             EXPECT_TRUE(driver_->IsEnabled(L"optFile"));
           }},
      {.name = "UWM_ENTER_GAME_LIVE",
       .id = UWM_ENTER_GAME_LIVE,
       .check =
           [&](const Observed&) {
             const int layout = Engine()->GetLayoutMode();
             EXPECT_TRUE(layout >= LAYOUT_GAME_PORTRAIT && layout <= LAYOUT_GAME_CAMERA2) << layout;
             EXPECT_EQ(ControlText(L"GameOpt"), L"关闭游戏直播");
             EXPECT_TRUE(Visible(L"hideGameBtn"));
             EXPECT_FALSE(MouseEnabled(L"qrcodeBtn"));
             EXPECT_FALSE(MouseEnabled(L"frameManagerBtn"));
             const HWND game = window_->GetGameWnd()->GetHWND();
             EXPECT_TRUE(Shown(game));
             EXPECT_TRUE(At(game, WindowRect(Hwnd()).left - 325, WindowRect(Hwnd()).top)) << Show(WindowRect(game));
             EXPECT_TRUE(PhoneServerListening()) << "the phone-game server";
           },
       .restore = [&] { LeaveGameLive(); }},
      {.name = "UWM_LEAVE_GAME_LIVE",
       .id = UWM_LEAVE_GAME_LIVE,
       .handled = true,
       .arrange = [&](Row&) { EnterGameLive(); },
       .check =
           [&](const Observed&) {
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_FULL);
             EXPECT_FALSE(Shown(window_->GetGameWnd()->GetHWND()));
             EXPECT_EQ(ControlText(L"GameOpt"), L"游戏直播");
             EXPECT_FALSE(Selected(L"GameOpt"));
             EXPECT_FALSE(Visible(L"hideGameBtn"));
             EXPECT_FALSE(Visible(L"showGameBtn"));
             EXPECT_TRUE(MouseEnabled(L"qrcodeBtn"));
             EXPECT_FALSE(PhoneServerListening());
           }},
      {.name = "UWM_GUIDANCE_PK_ON",
       .id = UWM_GUIDANCE_PK_ON,
       .arrange = [&](Row&) { ShowPanel(L"optBeautify"); },
       .check =
           [&](const Observed&) {
             const HWND overlay = window_->GetRecordTimer()->GetHWND();
             EXPECT_TRUE(Shown(overlay));
             RECT r = WindowRect(overlay);
             POINT corner{r.left, r.top};
             ScreenToClient(Hwnd(), &corner);
             // It ends where 60 px from (326, 80) end, as wide as its time needs.
             EXPECT_EQ(corner.x + (r.right - r.left), 386);
             EXPECT_EQ(corner.y, 80);
             EXPECT_EQ(driver_->GetCurSel(L"camMgrTab"), 0);
             bool recording = false;
             for (const auto& entry : fs::directory_iterator(fs::path(Win32UserDataDir()) / "Records" / "Videos"))
               recording |= entry.path().extension() == ".flv";
             EXPECT_TRUE(recording);
             // No snapshot while the PK records.
             auto* pictures = driver_->FindAs<DuiLib::CContainerUI>(L"TileLayoutPicture", L"Container");
             ASSERT_NE(pictures, nullptr);
             const int tiles = pictures->GetCount();
             ASSERT_TRUE(driver_->Inject(L"takePhotoBtn", L"click"));
             EXPECT_EQ(pictures->GetCount(), tiles);
           },
       .restore = [&] { SendMessageW(Hwnd(), UWM_GUIDANCE_PK_OFF, 0, 0); }},
      {.name = "UWM_GUIDANCE_PK_OFF",
       .id = UWM_GUIDANCE_PK_OFF,
       .arrange =
           [&](Row&) {
             SendMessageW(Hwnd(), UWM_GUIDANCE_PK_ON, 0, 0);
             ASSERT_TRUE(Shown(window_->GetRecordTimer()->GetHWND()));
           },
       .check = [&](const Observed&) { EXPECT_FALSE(Shown(window_->GetRecordTimer()->GetHWND())); }},
      {.name = "UWM_GAME_WINDOW_CLOSED",
       .id = UWM_GAME_WINDOW_CLOSED,
       .arrange =
           [&](Row&) {
             Control(L"GameOpt")->SetEnabled(false);
             EnableWindow(Hwnd(), FALSE);
             window_->GetGameWnd()->SetOpen(true);
           },
       .check =
           [&](const Observed&) {
             EXPECT_TRUE(driver_->IsEnabled(L"GameOpt"));
             EXPECT_TRUE(IsWindowEnabled(Hwnd()));
             EXPECT_FALSE(window_->GetGameWnd()->IsOpen());
           },
       .restore = [&] { EnableWindow(Hwnd(), TRUE); }},
      {.name = "UWM_STREAMS_REBROADCAST_START",
       .id = UWM_STREAMS_REBROADCAST_START,
       .arrange = [&](Row&) { EnterGameLive(); },
       .check =
           [&](const Observed&) {
             // Game live ends first (back to the plain layout), then the rebroadcast's layout.
             EXPECT_FALSE(Shown(window_->GetGameWnd()->GetHWND()));
             EXPECT_EQ(ControlText(L"GameOpt"), L"游戏直播");
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_SCREEN_PIP);
           },
       .restore =
           [&] {
             LeaveGameLive();
             Engine()->SetLayoutMode(LAYOUT_FULL);
           }},
      {.name = "UWM_STREAMS_REBROADCAST_STOP",
       .id = UWM_STREAMS_REBROADCAST_STOP,
       .arrange =
           [&](Row&) {
             // The rebroadcast's region in its layout, as the engine opens them.
             Engine()->SetLayoutMode(LAYOUT_SCREEN_PIP);
             ASSERT_TRUE(Engine()->OpenRegionCapture(&region));
             ASSERT_TRUE(Until([&] { return Source(StreamTypeDesktopRegion); }));
           },
       .check =
           [&](const Observed&) {
             EXPECT_FALSE(Source(StreamTypeDesktopRegion));
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_FULL);
           }},
      {.name = "UWM_STREAMS_GAME_START",
       .id = UWM_STREAMS_GAME_START,
       .arrange = [&](Row&) { assistant = ListenAsAssistant(); },
       .check =
           [&](const Observed&) {
             ExpectCaptureChoicesEnabled(false);
             // The face information goes to the assistant several times a second.
             EXPECT_TRUE(Until([&] { return Received(*assistant, MSG_PARTNER_FACE_INFO).size() >= 3; }));
           },
       .restore = [&] { assistant.reset(); }},
      {.name = "UWM_STREAMS_GAME_END",
       .id = UWM_STREAMS_GAME_END,
       .arrange = [&](Row&) { assistant = ListenAsAssistant(); },
       .check =
           [&](const Observed&) {
             ExpectCaptureChoicesEnabled(true);
             // Nothing sent after the message is face information: a mark the test sends behind it
             // arrives, then a heartbeat a second later, and no face information follows the mark.
             const int32_t mark = 0;
             Engine()->SendQueueMessage(ASSISTANT_QUEUE_NAME, kQueueMark, 0, &mark, sizeof(mark));
             size_t marked = 0;
             ASSERT_TRUE(Until([&] {
               const auto all = assistant->Messages();
               for (size_t i = 0; i < all.size(); ++i)
                 if (all[i].id == kQueueMark) marked = i + 1;
               if (!marked) return false;
               for (size_t i = marked; i < all.size(); ++i)
                 if (all[i].id == MSG_PARTNER_HEARTBEAT) return true;
               return false;
             }));
             const auto all = assistant->Messages();
             for (size_t i = marked; i < all.size(); ++i) EXPECT_NE(all[i].id, MSG_PARTNER_FACE_INFO) << i;
           },
       .restore = [&] { assistant.reset(); }},
  };
  RunRows(table);
}

// An output turning during game live ends it where it is, and with it both timers of the phone
// game's QR flow: the game QR picture's ticks and the USB counter.
TEST_F(MessageTableTest, AnOrientationChangeEndsGameLiveWithBothQrTimers) {
  EnterGameLive();
  // Both timers armed, and nothing run from the queue until the change has: neither can end on its
  // own in between.
  SendMessageW(Hwnd(), UWM_MOBILE_USB_START_TIMER, 0, 0);
  SendMessageW(Hwnd(), UWM_GAME_QR_SHOW, 0, 0);
  SendMessageW(Hwnd(), UWM_STREAMS_ORIENTATION_CHANGED, 0, 0);
  EXPECT_FALSE(window_->IsGameLive());
  // KillTimer answers whether the timer was still armed.
  EXPECT_FALSE(KillTimer(Hwnd(), kTimerGameQr)) << "the game QR picture's ticks";
  EXPECT_FALSE(KillTimer(Hwnd(), kTimerUsbCounter)) << "the USB counter";
}

}  // namespace message_table
