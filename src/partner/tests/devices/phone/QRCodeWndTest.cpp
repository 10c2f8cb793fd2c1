// The phone-camera window's USB mode against a stand-in adb: the attached phone is named and the
// server port forwarded to it; one worker at most runs the adb commands however often the mode is
// switched, and the window's end waits for a worker stuck in a hanging adb.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "AdbStub.h"
#include "core/CSettings.h"
#include "devices/CQRCodeWnd.h"
#include "duilib_testing/CUITestDriver.h"
#include "win32/windows.h"

namespace {

constexpr wchar_t kNoPhone[] = L"请先连接USB设备";
constexpr char kListingWithPhone[] =
    "List of devices attached\n"
    "0123456789ABCDEF       device product:PD1 model:V1 device:PD1 transport_id:1\n\n";

// Every call appends its arguments to calls.txt; "devices" answers with devices.txt after `delay`.
// While a call runs, the folder "busy" exists: a second call meanwhile is written to overlap.txt.
void WriteAdb(const AdbFolder& dir, const std::string& delay) {
  dir.WriteScript(
      "echo \"$*\" >> \"$here/calls.txt\"\n"
      "case \"$1\" in\n"
      "  devices)\n"
      "    mkdir \"$here/busy\" 2>/dev/null || echo overlap >> \"$here/overlap.txt\"\n"
      "    echo $$ > \"$here/pid.txt\"\n"
      "    " +
      delay +
      "\n"
      "    rmdir \"$here/busy\"\n"
      "    cat \"$here/devices.txt\" 2>/dev/null ;;\n"
      "esac\n"
      "exit 0\n");
}

void SetListing(const AdbFolder& dir, const char* text) {
  std::ofstream(dir / "devices.txt", std::ios::binary | std::ios::trunc) << text;
}

class QRCodeWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CSettings::GetInstance()->LoadSettings();
    QrCodeSettings mode{};
    CSettings::GetInstance()->GetQrCode(&mode);
    mode.qrCodeMode = 0;
    CSettings::GetInstance()->SetQrCode(&mode);
  }
  void Make(const std::string& delay, DWORD timeoutMs) {
    WriteAdb(adb_, delay);
    window_ = std::make_unique<CQRCodeWnd>(nullptr, nullptr, adb_.wpath());
    window_->SetAdbTimeout(timeoutMs);
    ASSERT_NE(window_->Create(nullptr, L"CQRCodeWnd", WS_POPUP, WS_EX_TOOLWINDOW), nullptr) << window_->GetSkinError();
    window_->ShowWindow(true, false);
    driver_ = std::make_unique<DuiLib::CUITestDriver>(&window_->GetPaintManager());
    // Laid out and painted before the first click finds its control.
    ASSERT_TRUE(driver_->PumpUntil([&] { return driver_->Find(L"usbQrcodeOpt")->GetPos().right > 0; }, 30000));
  }
  void TearDown() override {
    driver_.reset();
    window_.reset();
  }
  std::wstring UsbText() { return driver_->GetText(L"usbConnectedLabel"); }

  AdbFolder adb_;
  std::unique_ptr<CQRCodeWnd> window_;
  std::unique_ptr<DuiLib::CUITestDriver> driver_;
};

TEST_F(QRCodeWndTest, UsbModeNamesTheAttachedPhoneForwardsThePortAndWifiStopsIt) {
  ASSERT_NO_FATAL_FAILURE(Make("", 5000));
  EXPECT_FALSE(driver_->IsVisible(L"usbConnectedLabel"));
  window_->SetServerPort(34567);
  ASSERT_TRUE(driver_->Click(L"usbQrcodeOpt"));
  // At once: the label asks for a phone, and the mode is stored.
  EXPECT_TRUE(driver_->IsVisible(L"usbConnectedLabel"));
  EXPECT_EQ(UsbText(), kNoPhone);
  EXPECT_TRUE(CQRCodeWnd::IsUsbMode());

  SetListing(adb_, kListingWithPhone);
  ASSERT_TRUE(driver_->PumpUntil([&] { return UsbText() == L"PD1  设备已连接"; }, 30000)) << WideToUtf8(UsbText());
  EXPECT_TRUE(window_->IsPhoneAttached());
  ASSERT_TRUE(driver_->PumpUntil(
      [&] { return adb_.Read("calls.txt").find("reverse tcp:34567 tcp:34567") != std::string::npos; }, 30000));

  // Unplugged: back to asking within the next poll.
  SetListing(adb_, "List of devices attached\n\n");
  ASSERT_TRUE(driver_->PumpUntil([&] { return UsbText() == kNoPhone; }, 30000));

  ASSERT_TRUE(driver_->Click(L"wifiQrcodeOpt"));
  EXPECT_FALSE(driver_->IsVisible(L"usbConnectedLabel"));
  EXPECT_FALSE(CQRCodeWnd::IsUsbMode());
  ASSERT_TRUE(driver_->PumpUntil([&] { return !window_->IsAdbWorkerRunning(); }, 30000));
  // A status the worker posted before it stopped does not bring the label back.
  driver_->Pump();
  EXPECT_FALSE(driver_->IsVisible(L"usbConnectedLabel"));
}

TEST_F(QRCodeWndTest, SwitchingModesNeverRunsTwoWorkersAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Make("sleep 0.3", 10000));
  SetListing(adb_, kListingWithPhone);
  // Stops and starts while a slow adb command runs: the worker inside it carries on as the one
  // worker rather than a second one starting beside it.
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(driver_->Click(L"usbQrcodeOpt"));
    ASSERT_TRUE(driver_->PumpUntil([&] { return std::filesystem::exists(adb_ / "busy"); }, 30000));
    ASSERT_TRUE(driver_->Click(L"wifiQrcodeOpt"));
    driver_->Pump();
  }
  ASSERT_TRUE(driver_->Click(L"usbQrcodeOpt"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return UsbText() == L"PD1  设备已连接"; }, 30000));
  EXPECT_EQ(adb_.Read("overlap.txt"), "");
}

TEST_F(QRCodeWndTest, TheEndWaitsForAWorkerInsideAHangingAdb) {
  // The adb hangs until its deadline ends it.
  ASSERT_NO_FATAL_FAILURE(Make("exec sleep 600", 500));
  window_->StartAdbThread();
  ASSERT_TRUE(driver_->PumpUntil([&] { return !adb_.Read("pid.txt").empty(); }, 30000));
  driver_.reset();
  window_.reset();
  // The window is gone only after the worker left the servicer: the last adb it started has been
  // ended and collected.
  const pid_t last = static_cast<pid_t>(std::stol(adb_.Read("pid.txt")));
  EXPECT_TRUE(kill(last, 0) != 0 && errno == ESRCH);
}

}  // namespace
