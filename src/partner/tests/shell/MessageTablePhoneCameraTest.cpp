// The rows of the phone flows: the phone camera's and the phone game's server and QR pictures.
#include "MessageTableFixture.h"

namespace message_table {

TEST_F(MessageTableTest, PhoneCameraRows) {
  RECT region{100, 100, 420, 340};
  std::wstring qrBefore;
  int qrNumber = 0;

  const std::vector<Row> table = {
      {.name = "UWM_SHOW_QR_WINDOW",
       .id = UWM_SHOW_QR_WINDOW,
       .handled = true,
       .check =
           [&](const Observed&) {
             const HWND phone = window_->GetQRCodeWnd()->GetHWND();
             const RECT main = WindowRect(Hwnd());
             EXPECT_TRUE(Shown(phone));
             EXPECT_TRUE(Topmost(phone));
             EXPECT_TRUE(At(phone, main.left - 221, main.top + 291)) << Show(WindowRect(phone));
           },
       .restore = [&] { Hide(window_->GetQRCodeWnd()->GetHWND()); }},
      {.name = "UWM_MOBILE_QR_START_TIMER",
       .id = UWM_MOBILE_QR_START_TIMER,
       .handled = true,
       .arrange =
           [&](Row&) {
             Engine()->StopRtmpServer();
             qrBefore = PhoneQrPicture();
           },
       .check =
           [&](const Observed&) {
             // A second later the phone server starts anew with a new QR picture.
             EXPECT_TRUE(Until([&] { return PhoneServerListening() && PhoneQrPicture() != qrBefore; }));
             EXPECT_TRUE(fs::exists(WideToUtf8(PhoneQrPicture()))) << Text(PhoneQrPicture());
           }},
      {.name = "UWM_MOBILE_WIFI_MODE",
       .id = UWM_MOBILE_WIFI_MODE,
       .arrange = [&](Row&) { qrBefore = PhoneQrPicture(); },
       .check =
           [&](const Observed&) {
             const HWND phone = window_->GetQRCodeWnd()->GetHWND();
             const RECT main = WindowRect(Hwnd());
             EXPECT_TRUE(Shown(phone));
             EXPECT_TRUE(At(phone, main.left - 221, main.top + 369)) << Show(WindowRect(phone));
             // The server was started anew even though one ran: a new QR picture.
             EXPECT_TRUE(PhoneServerListening());
             EXPECT_NE(PhoneQrPicture(), qrBefore);
             EXPECT_TRUE(fs::exists(WideToUtf8(PhoneQrPicture())));
           },
       .restore = [&] { Hide(window_->GetQRCodeWnd()->GetHWND()); }},
      {.name = "UWM_MOBILE_USB_MODE",
       .id = UWM_MOBILE_USB_MODE,
       .arrange = [&](Row&) { qrBefore = PhoneQrPicture(); },
       .check =
           [&](const Observed&) {
             EXPECT_TRUE(Shown(window_->GetQRCodeWnd()->GetHWND()));
             EXPECT_TRUE(PhoneServerListening());
             EXPECT_NE(PhoneQrPicture(), qrBefore);
           },
       .restore =
           [&] {
             Hide(window_->GetQRCodeWnd()->GetHWND());
             Engine()->StopRtmpServer();
           }},
      {.name = "UWM_PHONE_CAMERA_ALLOWED 0",
       .id = UWM_PHONE_CAMERA_ALLOWED,
       .arrange = [&](Row&) { qrBefore = PhoneQrPicture(); },
       .check =
           [&](const Observed&) {
             EXPECT_FALSE(MouseEnabled(L"qrcodeBtn"));
             // The phone server starts anew, the window stays as it was.
             EXPECT_TRUE(PhoneServerListening());
             EXPECT_NE(PhoneQrPicture(), qrBefore);
             EXPECT_FALSE(Shown(window_->GetQRCodeWnd()->GetHWND()));
           }},
      {.name = "UWM_PHONE_CAMERA_ALLOWED 1",
       .id = UWM_PHONE_CAMERA_ALLOWED,
       .wParam = 1,
       .check = [&](const Observed&) { EXPECT_TRUE(MouseEnabled(L"qrcodeBtn")); },
       .restore = [&] { Engine()->StopRtmpServer(); }},
      {.name = "UWM_MOBILE_USB_START_TIMER",
       .id = UWM_MOBILE_USB_START_TIMER,
       .handled = true,
       .arrange =
           [&](Row&) {
             // A phone-server restart due in a second.
             Engine()->StopRtmpServer();
             SendMessageW(Hwnd(), UWM_MOBILE_QR_START_TIMER, 0, 0);
             qrBefore = PhoneQrPicture();
           },
       .check =
           [&](const Observed&) {
             // Its own one-second timer runs out; the restart it replaced never comes.
             EXPECT_TRUE(Until([&] { return tap_.Reached(WM_TIMER, kTimerUsbCounter); }));
             Settle();
             EXPECT_FALSE(PhoneServerListening());
             EXPECT_EQ(PhoneQrPicture(), qrBefore);
           }},
      {.name = "UWM_GAME_QR_SHOW",
       .id = UWM_GAME_QR_SHOW,
       .handled = true,
       .check =
           [&](const Observed&) {
             CBrameGameWnd* game = window_->GetGameWnd();
             EXPECT_TRUE(ControlShown(game, L"lableBrameGameConnected"));
             EXPECT_FALSE(ControlShown(game, L"lableBrameGameQrCode"));
             // Half a second later the QR picture is back.
             EXPECT_TRUE(Until([&] { return ControlShown(game, L"lableBrameGameQrCode"); }));
             EXPECT_FALSE(ControlShown(game, L"lableBrameGameConnected"));
           }},
      {.name = "UWM_STREAMS_RTMP_SOURCE_STATE 1",
       .id = UWM_STREAMS_RTMP_SOURCE_STATE,
       .wParam = 1,
       // The phone becomes the engine's priority source, which shows nowhere by itself.
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_RTMP_SOURCE_STATE 0",
       .id = UWM_STREAMS_RTMP_SOURCE_STATE,
       .arrange =
           [&](Row&) {
             ::ShowWindow(window_->GetQRCodeWnd()->GetHWND(), SW_SHOWNOACTIVATE);
             SetSelected(L"GameOpt", true, false);
             Control(L"GameOpt")->SetMouseEnabled(false);
           },
       .check =
           [&](const Observed&) {
             // Portrait output: the phone-camera window goes; the game option is free again.
             EXPECT_FALSE(Shown(window_->GetQRCodeWnd()->GetHWND()));
             EXPECT_FALSE(Selected(L"GameOpt"));
             EXPECT_TRUE(MouseEnabled(L"GameOpt"));
           }},
      {.name = "UWM_STREAMS_RELEASE_SOURCE region",
       .id = UWM_STREAMS_RELEASE_SOURCE,
       .wParam = StreamTypeDesktopRegion,
       .arrange =
           [&](Row&) {
             ASSERT_TRUE(Engine()->OpenRegionCapture(&region));
             ASSERT_TRUE(Until([&] { return Source(StreamTypeDesktopRegion); }));
           },
       .check = [&](const Observed&) { EXPECT_FALSE(Source(StreamTypeDesktopRegion)); }},
      {.name = "UWM_STREAMS_RELEASE_SOURCE phone",
       .id = UWM_STREAMS_RELEASE_SOURCE,
       .wParam = StreamTypeRtmp,
       .check =
           [&](const Observed&) {
             // The phone-game server takes over before the phone source goes.
             EXPECT_TRUE(PhoneServerListening());
             EXPECT_FALSE(Source(StreamTypeRtmp));
           },
       .restore = [&] { Engine()->StopRtmpServer(); }},
      {.name = "UWM_STREAMS_RTMP_STREAM_BEGIN",
       .id = UWM_STREAMS_RTMP_STREAM_BEGIN,
       .handled = true,
       .check =
           [&](const Observed&) {
             // Portrait output, no game live: the phone-camera window says the phone is there.
             EXPECT_TRUE(ControlShown(window_->GetQRCodeWnd(), L"connectMobileLabel"));
             EXPECT_FALSE(ControlShown(window_->GetQRCodeWnd(), L"QRCodeLabel"));
           }},
      {.name = "UWM_STREAMS_RTMP_STREAM_END",
       .id = UWM_STREAMS_RTMP_STREAM_END,
       .handled = true,
       .arrange =
           [&](Row&) {
             qrBefore = PhoneQrPicture();
             qrNumber = window_->GetPhoneQrNumber();
           },
       .check =
           [&](const Observed&) {
             // A second later a fresh server and QR picture wait for the phone to come back.
             EXPECT_TRUE(Until([&] { return PhoneServerListening() && PhoneQrPicture() != qrBefore; }));
             EXPECT_TRUE(ControlShown(window_->GetQRCodeWnd(), L"QRCodeLabel"));
             // Once: two seconds on, no further server or picture has followed.
             WaitForStatusTicks(3);
             EXPECT_EQ(window_->GetPhoneQrNumber(), qrNumber + 1);
           },
       .restore = [&] { Engine()->StopRtmpServer(); }},
  };
  RunRows(table);
}

}  // namespace message_table
