// The phone camera with the real main window and engine, a phone pushing the ffmpeg tool's stream
// from a network namespace of its own: the QR picture names the server, the phone's picture becomes
// the camera in the output, the window follows the phone coming and going, and a second phone, a
// phone that stops sending and a push of garbage leave the program running and the window truthful.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "MasterWndFixture.h"
#include "PhoneNetwork.h"
#include "QrLink.h"
#include "codeprint/CCodeprintSettings.h"
#include "devices/CQRCodeWnd.h"
#include "duilib/COptionUI.h"
#include "models/CameraJsonFile.h"
#include "models/PhoneServer.h"

namespace {

// The QR picture as a phone reads it.
bool ReadQrPicture(int number, ServerText* out) {
  const std::string path = PhoneQrPicturePath(number);
  return std::filesystem::exists(path) && ReadServerLink(DecodeQrPicture(path), out);
}

int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16})
    d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return d;
}

void WriteCameraJson(int width, int height) {
  std::ofstream(Win32UserDataDir() + "/camera.json", std::ios::trunc)
      << R"({"camera":{"width":)" << width << R"(,"height":)" << height << R"(,"fps":15}})";
}

class PhoneCameraTest : public MasterWndTest {
 protected:
  void BeforeCreate() override {
    // Portrait output, the phone camera's.
    Win32CreateDirectories(Win32UserDataDir());
    WriteCameraJson(540, 960);
    std::error_code ignored;
    std::filesystem::remove_all(Win32UserDataDir() + "/Users", ignored);
    QrCodeSettings mode{};
    CSettings::GetInstance()->GetQrCode(&mode);
    mode.qrCodeMode = 0;
    CSettings::GetInstance()->SetQrCode(&mode);
  }
  void TearDown() override {
    phoneDriver_.reset();
    MasterWndTest::TearDown();
    unsetenv("LIVECOMPANION_RTMP_FAIL_LISTEN");
  }

  CQRCodeWnd* Phone() { return window_->GetQRCodeWnd(); }
  DuiLib::CUITestDriver& PhoneDriver() {
    if (!phoneDriver_) phoneDriver_ = std::make_unique<DuiLib::CUITestDriver>(&Phone()->GetPaintManager());
    return *phoneDriver_;
  }
  int EnginePort() { return static_cast<int>(window_->GetStreams()->GetRtmpServerPort()); }
  bool PhoneWindowShown() { return IsWindowVisible(Phone()->GetHWND()) != FALSE; }
  bool ShowsConnected() {
    return PhoneDriver().IsVisible(L"connectQrcodeVert") && !PhoneDriver().IsVisible(L"QRCodeVerVert");
  }
  bool ShowsQr() { return PhoneDriver().IsVisible(L"QRCodeVerVert") && !PhoneDriver().IsVisible(L"connectQrcodeVert"); }
  std::wstring ShownPicture() { return PhoneDriver().Find(L"QRCodeLabel")->GetBkImage().GetData(); }
  std::wstring PicturePath(int n) { return Utf8ToWide(PhoneQrPicturePath(n)); }
  // The output picture's centre is within a small distance of the colour.
  bool OutputCentreIs(uint32_t colour) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    const bool ok = ReadEngineOutput(&pixels, &w, &h);
    return ok && Distance(pixels[static_cast<size_t>(h / 2) * w + w / 2], colour) < 60;
  }
  // Presses "qrcodeBtn" and waits for the picture of `number`; the server it names.
  ServerText PressAndRead(int number) {
    EXPECT_TRUE(driver_->Click(L"qrcodeBtn"));
    ServerText server;
    EXPECT_TRUE(driver_->PumpUntil([&] { return ReadQrPicture(number, &server); }, 30000));
    return server;
  }

  std::unique_ptr<DuiLib::CUITestDriver> phoneDriver_;
};

TEST_F(PhoneCameraTest, TheQrPictureNamesTheServerAndASecondPressKeepsIt) {
  ASSERT_FALSE(PhoneWindowShown());
  const ServerText server = PressAndRead(0);
  // The phone reads the test address and the port the engine's server listens on, there only.
  EXPECT_EQ(server.address, kTestAddress);
  EXPECT_EQ(server.port, EnginePort());
  EXPECT_TRUE(Listens(kTestAddress, server.port));
  EXPECT_FALSE(Listens("127.0.0.1", server.port));
  EXPECT_TRUE(window_->IsPhoneServerStarted());
  // The window stands left of the main window, 369 px below its top, and shows that picture.
  ASSERT_TRUE(driver_->PumpUntil([&] { return PhoneWindowShown(); }, 10000));
  RECT main{}, phone{};
  GetWindowRect(Hwnd(), &main);
  GetWindowRect(Phone()->GetHWND(), &phone);
  EXPECT_EQ(phone.left, main.left - 221);
  EXPECT_EQ(phone.top, main.top + 369);
  EXPECT_EQ(phone.right - phone.left, 221);
  EXPECT_EQ(phone.bottom - phone.top, 291);
  EXPECT_TRUE(ShowsQr());
  EXPECT_EQ(ShownPicture(), PicturePath(0));

  // A second press only shows the window again: same server, no new picture.
  ASSERT_TRUE(driver_->Click(L"qrcodeBtn"));
  driver_->Pump();
  EXPECT_EQ(EnginePort(), server.port);
  EXPECT_EQ(window_->GetPhoneQrNumber(), 1);
  EXPECT_FALSE(std::filesystem::exists(PhoneQrPicturePath(1)));

  // Closing hides the window; the server keeps waiting for the phone.
  ASSERT_TRUE(PhoneDriver().Click(L"closeQRCodeBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !PhoneWindowShown(); }, 10000));
  EXPECT_EQ(EnginePort(), server.port);
  EXPECT_TRUE(Listens(kTestAddress, server.port));
}

TEST_F(PhoneCameraTest, APushedStreamBecomesTheCameraAndADisconnectGetsAFreshServer) {
  const ServerText first = PressAndRead(0);
  ASSERT_EQ(first.address, kTestAddress);
  {
    ASSERT_TRUE(driver_->PumpUntil([&] { return Listens(kTestAddress, first.port); }, 30000));
    PhonePusher phone(first.address, first.port, "red");
    ASSERT_TRUE(phone.Started());
    ASSERT_TRUE(driver_->PumpUntil([&] { return ShowsConnected(); }, 60000));
    ASSERT_TRUE(driver_->PumpUntil([&] { return OutputCentreIs(0xFF0000); }, 30000));
    EXPECT_EQ(window_->GetStreams()->IsPrioritySourceActive(), true);
    phone.End();
  }
  // The phone left: within about three seconds of its last picture, a new server, a new picture
  // and the QR block; the phone that comes back through it is the camera again.
  const auto left = std::chrono::steady_clock::now();
  ServerText second;
  ASSERT_TRUE(driver_->PumpUntil([&] { return ReadQrPicture(1, &second) && ShowsQr(); }, 60000));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - left);
  RecordProperty("fresh_server_ms", static_cast<int>(ms.count()));
  std::printf("a fresh server and picture %lld ms after the phone left\n", static_cast<long long>(ms.count()));
  EXPECT_EQ(ShownPicture(), PicturePath(1));
  EXPECT_EQ(second.port, EnginePort());
  ASSERT_TRUE(driver_->PumpUntil([&] { return Listens(kTestAddress, second.port); }, 30000));
  PhonePusher again(second.address, second.port, "blue");
  ASSERT_TRUE(driver_->PumpUntil([&] { return ShowsConnected() && OutputCentreIs(0x0000FF); }, 60000));
}

TEST_F(PhoneCameraTest, ASecondPhoneAStalledPhoneAndGarbageLeaveTheProgramTruthful) {
  const ServerText server = PressAndRead(0);
  // Garbage first: the server drops it and keeps waiting; the window still shows the QR code.
  {
    PhonePusher garbage(server.address, server.port, "green", true, PhonePusher::Kind::kGarbage);
    ASSERT_TRUE(garbage.Started());
    ASSERT_TRUE(driver_->PumpUntil([&] { return garbage.Ended(); }, 60000));
  }
  driver_->Pump();
  EXPECT_TRUE(ShowsQr());
  EXPECT_EQ(EnginePort(), server.port);

  ASSERT_TRUE(driver_->PumpUntil([&] { return Listens(kTestAddress, server.port); }, 30000));
  PhonePusher first(server.address, server.port, "red");
  ASSERT_TRUE(driver_->PumpUntil([&] { return ShowsConnected() && OutputCentreIs(0xFF0000); }, 60000));
  // A second phone finds no server to push to while the first is the camera.
  {
    PhonePusher second(server.address, server.port, "blue");
    ASSERT_TRUE(driver_->PumpUntil([&] { return second.Ended(); }, 60000));
  }
  EXPECT_TRUE(ShowsConnected());
  EXPECT_TRUE(OutputCentreIs(0xFF0000));

  // The first phone stops sending without leaving: the window goes back to a fresh QR code.
  first.Pause();
  ServerText fresh;
  ASSERT_TRUE(driver_->PumpUntil([&] { return ReadQrPicture(1, &fresh) && ShowsQr(); }, 60000));
  EXPECT_EQ(fresh.port, EnginePort());
  EXPECT_TRUE(IsWindow(Hwnd()));
  EXPECT_TRUE(Listens(kTestAddress, fresh.port));
}

TEST_F(PhoneCameraTest, SwitchingWifiAndUsbRestartsTheServerInTheNewModeAndStoresIt) {
  const ServerText wifi = PressAndRead(0);
  ASSERT_EQ(wifi.address, kTestAddress);
  ASSERT_TRUE(PhoneDriver().Click(L"usbQrcodeOpt"));
  // No adb beside the program: the USB label asks for a phone and keeps asking.
  EXPECT_TRUE(PhoneDriver().IsVisible(L"usbConnectedLabel"));
  EXPECT_EQ(PhoneDriver().GetText(L"usbConnectedLabel"), L"请先连接USB设备");
  ServerText usb;
  ASSERT_TRUE(driver_->PumpUntil([&] { return ReadQrPicture(1, &usb); }, 30000));
  EXPECT_EQ(usb.address, "127.0.0.1");
  EXPECT_EQ(usb.port, EnginePort());
  EXPECT_TRUE(Listens("127.0.0.1", usb.port));
  EXPECT_FALSE(Listens(kTestAddress, usb.port));
  EXPECT_FALSE(Listens(kTestAddress, wifi.port));
  EXPECT_TRUE(CQRCodeWnd::IsUsbMode());
  EXPECT_EQ(ShownPicture(), PicturePath(1));
  // Over USB the phone comes in through loopback.
  {
    ASSERT_TRUE(driver_->PumpUntil([&] { return Listens("127.0.0.1", usb.port); }, 30000));
    PhonePusher phone("127.0.0.1", usb.port, "red", false);
    ASSERT_TRUE(driver_->PumpUntil([&] { return ShowsConnected() && OutputCentreIs(0xFF0000); }, 60000));
  }

  ASSERT_TRUE(PhoneDriver().Click(L"wifiQrcodeOpt"));
  EXPECT_FALSE(PhoneDriver().IsVisible(L"usbConnectedLabel"));
  ServerText back;
  ASSERT_TRUE(driver_->PumpUntil([&] { return ReadQrPicture(2, &back); }, 30000));
  EXPECT_EQ(back.address, kTestAddress);
  EXPECT_TRUE(Listens(kTestAddress, back.port));
  EXPECT_FALSE(CQRCodeWnd::IsUsbMode());
  QrCodeSettings stored{};
  CSettings::GetInstance()->GetQrCode(&stored);
  EXPECT_EQ(stored.qrCodeMode, 0);
}

TEST_F(PhoneCameraTest, AServerThatCannotListenLeavesNoStalePictureAndLandscapeStartsNone) {
  const ServerText server = PressAndRead(0);
  ASSERT_GT(server.port, 0);
  setenv("LIVECOMPANION_RTMP_FAIL_LISTEN", "1", 1);
  // The reconnect asks for a fresh server, which cannot listen.
  ASSERT_TRUE(PhoneDriver().Click(L"notConnectBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !window_->IsPhoneServerStarted() && ShownPicture().empty(); }, 30000));
  EXPECT_EQ(static_cast<int>(window_->GetStreams()->GetRtmpServerPort()), -1);
  EXPECT_FALSE(std::filesystem::exists(PhoneQrPicturePath(1)));
  EXPECT_EQ(window_->GetPhoneQrNumber(), 1);
  EXPECT_TRUE(ShowsQr());

  // Listening again: the next press writes the next picture.
  unsetenv("LIVECOMPANION_RTMP_FAIL_LISTEN");
  const ServerText again = PressAndRead(1);
  EXPECT_EQ(again.port, EnginePort());
  EXPECT_EQ(ShownPicture(), PicturePath(1));

  // In landscape output the phone is no camera: no server starts and no picture is written.
  window_->GetStreams()->StopRtmpServer();
  WriteCameraJson(960, 540);
  ASSERT_EQ(ReadCameraJson().width, 960);
  PostMessageW(Hwnd(), UWM_MOBILE_WIFI_MODE, 0, 0);
  ASSERT_TRUE(NoQuitPending());
  EXPECT_FALSE(window_->IsPhoneServerStarted());
  EXPECT_EQ(static_cast<int>(window_->GetStreams()->GetRtmpServerPort()), -1);
  EXPECT_FALSE(std::filesystem::exists(PhoneQrPicturePath(2)));
}

}  // namespace
