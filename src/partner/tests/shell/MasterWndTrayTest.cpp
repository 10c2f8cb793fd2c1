// The main window's tray icon and menu, its quit paths, and the desktop session's sleep signal, with
// a tray watcher and a logind of the test's own on a private bus.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DesktopBusStub.h"
#include "MasterWndFixture.h"
#include "devices/CBrameGameWnd.h"
#include "devices/CQRCodeWnd.h"
#include "edition.h"
#include "effects/CLiveEffectHotKeyWnd.h"
#include "kit/MasterWndMessages.h"
#include "protocol/WindowMessages.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CSelectionalBox.h"
#include "shell/CTrayMenu.h"
#include "shell/CamTakePhotoWnd.h"
#include "shell/FileExitCueWnd.h"
#include "system/CSystemWnd.h"

namespace {

class MasterWndTray : public MasterWndTest {
 protected:
  void BeforeCreate() override {
    ASSERT_TRUE(bus_test::UsePrivateBus());
    if (withWatcher_) {
      watcher_ = std::make_unique<bus_test::StubTrayWatcher>();
      ASSERT_TRUE(watcher_->ok());
    }
    logind_ = std::make_unique<bus_test::StubLogind>();
    ASSERT_TRUE(logind_->ok());
    GeneralSettings general{};
    CSettings::GetInstance()->GetGeneral(&general);
    general.hideToNoteBar = hideToTray_ ? 1 : 0;
    CSettings::GetInstance()->SetGeneral(&general);
  }
  void TearDown() override {
    MasterWndTest::TearDown();
    watcher_.reset();
    logind_.reset();
  }

  HWND Menu() const { return window_->GetTrayMenu()->GetHWND(); }
  bool MenuShown() const { return IsWindowVisible(Menu()) != FALSE; }
  // A right click on the icon, as the panel reports it; the menu comes up at the pointer.
  bool OpenMenu() {
    POINT cursor{};
    GetCursorPos(&cursor);
    return watcher_->Click("ContextMenu", cursor.x, cursor.y) && driver_->PumpUntil([&] { return MenuShown(); });
  }
  // The windows the ways to quit hide, by name (the live-effect board once it is made).
  std::map<std::string, HWND> Companions() const {
    CMasterVideoWnd* preview = window_->GetPreview();
    std::map<std::string, HWND> windows = {
        {"main window", Hwnd()},
        {"preview", preview->GetHWND()},
        {"temporary box", preview->GetTempBox()->GetHWND()},
        {"fixed box", preview->GetFixedBox()->GetHWND()},
        {"effect box", preview->GetEffectBox()->GetHWND()},
        {"phone-camera window", window_->GetQRCodeWnd()->GetHWND()},
        {"partner game window", window_->GetGameWnd()->GetHWND()},
        {"cue", window_->GetCue()->GetHWND()},
        {"missing-file cue", window_->GetFileCue()->GetHWND()},
        {"settings window", window_->GetSystemWnd()->GetHWND()},
    };
    if (CLiveEffectHotKeyWnd* board = window_->GetLiveEffectBoard()) windows["live-effect board"] = board->GetHWND();
    return windows;
  }
  int FullWidth() {
    SIZE output{};
    window_->GetStreams()->GetOutputSize(&output);
    return output.cx > output.cy ? 965 : 753;
  }

  bool withWatcher_ = true;
  bool hideToTray_ = false;
  std::unique_ptr<bus_test::StubTrayWatcher> watcher_;
  std::unique_ptr<bus_test::StubLogind> logind_;
};

TEST_F(MasterWndTray, TheIconCarriesTheTitleAndALeftClickBringsTheWindowBack) {
  ASSERT_FALSE(watcher_->WaitItem().empty());
  EXPECT_TRUE(window_->HasTrayIcon());
  EXPECT_EQ(watcher_->ItemProperty("Title"), EDITION_COMPANION_CAMERA_TITLE);
  TapMessages();
  ::ShowWindow(Hwnd(), SW_HIDE);
  window_->ResizeClient(300, 200);
  ASSERT_TRUE(watcher_->Click("Activate", 10, 10));
  EXPECT_TRUE(driver_->PumpUntil([&] { return Visible() && ClientWidth() == FullWidth(); }));
  driver_->Pump();
  EXPECT_EQ(Seen()[UWM_START_GUIDE], std::vector<WPARAM>{FullWidth() == 965 ? WPARAM{0x1} : WPARAM{0x40}});
}

TEST_F(MasterWndTray, TheMenuOpensAtThePointerAndHidesWhenThePointerLeavesIt) {
  ASSERT_FALSE(watcher_->WaitItem().empty());
  POINT cursor{};
  GetCursorPos(&cursor);
  ASSERT_TRUE(OpenMenu());
  RECT rc{};
  GetWindowRect(Menu(), &rc);
  EXPECT_EQ(rc.left, cursor.x);
  EXPECT_EQ(rc.top, cursor.y - 50);
  EXPECT_EQ(rc.right - rc.left, 50);
  EXPECT_EQ(rc.bottom - rc.top, 60);
  // Until the pointer has been over it, the menu stays.
  EXPECT_TRUE(NoQuitPending());
  EXPECT_TRUE(MenuShown());
  DuiLib::CUITestDriver pointer(&window_->GetTrayMenu()->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
  ASSERT_TRUE(pointer.IsReady());
  ASSERT_TRUE(pointer.Hover(L"butOpenWnd"));
  EXPECT_TRUE(MenuShown());
  pointer.MoveTo(POINT{rc.right - rc.left + 40, rc.bottom - rc.top + 40});
  EXPECT_TRUE(driver_->PumpUntil([&] { return !MenuShown(); }));
}

TEST_F(MasterWndTray, MenuButtonsShowTheWindowOrAskOnceToQuit) {
  ASSERT_FALSE(watcher_->WaitItem().empty());
  ::ShowWindow(Hwnd(), SW_HIDE);
  ASSERT_TRUE(OpenMenu());
  DuiLib::CUITestDriver pointer(&window_->GetTrayMenu()->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
  ASSERT_TRUE(pointer.IsReady());
  ASSERT_TRUE(pointer.Click(L"butOpenWnd"));
  EXPECT_TRUE(driver_->PumpUntil([&] { return Visible() && !MenuShown(); }));

  // The test driver's pump drops a quit, so this click is raised without it.
  TapMessages();
  ASSERT_TRUE(OpenMenu());
  ASSERT_TRUE(pointer.Inject(L"btnExitWnd", L"click"));
  MSG quit;
  EXPECT_EQ(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, 0), 0) << "the menu only asks";
  EXPECT_TRUE(QuitArrives());
  EXPECT_EQ(Seen()[UWM_EXIT_APP], std::vector<WPARAM>{0});
  EXPECT_FALSE(MenuShown());
}

// Each way to quit ends the loop, and hides the companions it names before: the quit request only
// the phone-camera window; the window manager's close the main window with the phone-camera window,
// the live-effect board, the cues, the settings window and the selection boxes; the exit every
// companion, the selection boxes and the preview.
TEST_F(MasterWndTray, QuitPathsEndTheLoopAndHideTheirWindows) {
  // The board is made by the first press of its button.
  ASSERT_TRUE(driver_->Inject(L"specialEffBtn", L"click"));
  ASSERT_NE(window_->GetLiveEffectBoard(), nullptr);
  const std::map<std::string, HWND> windows = Companions();
  const std::set<std::string> quitRequest = {"phone-camera window"};
  const std::set<std::string> close = {"main window",   "phone-camera window", "live-effect board",
                                       "cue",           "missing-file cue",    "settings window",
                                       "temporary box", "fixed box",           "effect box"};
  const std::set<std::string> exit = {"preview",   "phone-camera window", "partner game window", "live-effect board",
                                      "cue",       "missing-file cue",    "settings window",     "temporary box",
                                      "fixed box", "effect box"};
  struct Path {
    const char* name;
    std::function<void()> act;
    std::set<std::string> hides;
  };
  const std::vector<Path> paths = {
      {"btnClose", [&] { ASSERT_TRUE(driver_->Inject(L"btnClose", L"click")); }, exit},
      {"window manager's close", [&] { PostMessageW(Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }, close},
      {"Alt+F4", [&] { PostMessageW(Hwnd(), WM_SYSKEYDOWN_MSG, VK_F4_KEY, 0); }, quitRequest},
      {"UWM_QUIT_APP", [&] { PostMessageW(Hwnd(), UWM_QUIT_APP, 0, 0); }, quitRequest},
      {"UWM_EXIT_APP", [&] { PostMessageW(Hwnd(), UWM_EXIT_APP, 0, 0); }, exit},
      {"session end", [&] { PostMessageW(Hwnd(), UWM_EXIT_APP, kExitAppSessionEnd, 0); }, exit},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.name);
    for (const auto& [name, h] : windows) ShowWindow(h, SW_SHOWNOACTIVATE);
    p.act();
    EXPECT_TRUE(QuitArrives());
    for (const std::string& name : p.hides) EXPECT_FALSE(IsWindowVisible(windows.at(name))) << name;
  }
  for (const auto& [name, h] : windows) ShowWindow(h, SW_HIDE);
}

TEST_F(MasterWndTray, LogindSleepStopsTheOutputAndWakingResumesIt) {
  ASSERT_EQ(SuspendCount(), 0u);
  ASSERT_TRUE(logind_->PrepareForSleep(true));
  EXPECT_TRUE(driver_->PumpUntil([&] { return SuspendCount() == 1; }));
  ASSERT_TRUE(logind_->PrepareForSleep(false));
  EXPECT_TRUE(driver_->PumpUntil([&] { return SuspendCount() == 0; }));
}

class MasterWndHideToTray : public MasterWndTray {
 protected:
  void BeforeCreate() override {
    hideToTray_ = true;
    MasterWndTray::BeforeCreate();
  }
};

TEST_F(MasterWndHideToTray, CloseButtonOnlyHidesAndTheIconBringsTheWindowBack) {
  ASSERT_TRUE(window_->HasTrayIcon());
  const std::map<std::string, HWND> windows = Companions();
  for (const char* name : {"partner game window", "settings window", "temporary box", "fixed box", "effect box"})
    ShowWindow(windows.at(name), SW_SHOWNOACTIVATE);
  ASSERT_TRUE(driver_->Inject(L"btnClose", L"click"));
  EXPECT_FALSE(Visible());
  // Nothing of the application stays on the screen.
  for (const char* name : {"partner game window", "settings window", "temporary box", "fixed box", "effect box"})
    EXPECT_FALSE(IsWindowVisible(windows.at(name))) << name;
  EXPECT_TRUE(NoQuitPending());
  ASSERT_TRUE(watcher_->Click("Activate", 0, 0));
  EXPECT_TRUE(driver_->PumpUntil([&] { return Visible(); }));
  // At the end the icon leaves the bus with the window.
  driver_.reset();
  window_.reset();
  EXPECT_FALSE(watcher_->ItemOnBus());
}

class MasterWndNoTrayHost : public MasterWndTray {
 protected:
  void BeforeCreate() override {
    withWatcher_ = false;
    hideToTray_ = true;
    MasterWndTray::BeforeCreate();
  }
};

TEST_F(MasterWndNoTrayHost, WithoutATrayTheCloseButtonQuits) {
  EXPECT_FALSE(window_->HasTrayIcon());
  ASSERT_TRUE(driver_->Inject(L"btnClose", L"click"));
  EXPECT_TRUE(QuitArrives());
}

}  // namespace
