// The capture pickers with the real main window and engine: the monitor or window the user picks
// reaches the engine, which reports the capture started and, in the default layout, asks for its
// release; the game picker and the game-capture close confirmation post their messages; Escape
// hides a picker without posting anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "MasterWndFixture.h"
#include "devices/CCancelGameWnd.h"
#include "devices/CFullScreenCaptureWnd.h"
#include "devices/CSpecificGameScreenCaptureWnd.h"
#include "devices/CSpecificWndScreenCaptureWnd.h"
#include "duilib/CComboUI.h"
#include "duilib/CListUI.h"
#include "foreign_process.h"
#include "partner_streams/EStreamType.h"
#include "protocol/WindowMessages.h"
#include "win32/screen.h"
// After gtest: Xlib's macros would collide with gtest's names.
#include "foreign_window.h"

namespace {

constexpr DWORD kPopup = 0x80C80000;
constexpr UINT kKeyDown = 0x0100;
constexpr WPARAM kEscape = 0x1B;

template <typename Picker>
std::unique_ptr<Picker> MakePicker(HWND owner) {
  auto picker = std::make_unique<Picker>(owner);
  EXPECT_NE(picker->Create(nullptr, L"", kPopup, 0), nullptr) << picker->GetSkinError();
  return picker;
}

bool Has(const std::vector<WPARAM>& seen, WPARAM value) {
  return std::find(seen.begin(), seen.end(), value) != seen.end();
}

TEST_F(MasterWndTest, TheChosenMonitorIsCapturedAndTheDefaultLayoutAsksForItsRelease) {
  auto picker = MakePicker<CFullScreenCaptureWnd>(Hwnd());
  DuiLib::CUITestDriver pickerDriver(&picker->GetPaintManager());
  auto* combo = pickerDriver.FindAs<DuiLib::CComboUI>(L"selScreenComb", L"Combo");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->GetCount(), 1);  // the test's X server has one 1920 x 1080 screen
  EXPECT_EQ(combo->GetCurSel(), 0);
  // The private server marks no monitor primary.
  EXPECT_EQ(combo->GetItemAt(0)->GetText().GetData(), std::wstring(L"显示器 1: 1920x1080 @ 0,0"));

  TapMessages();
  picker->ShowWindow(true, false);
  ASSERT_TRUE(pickerDriver.Inject(L"btnOK", DUI_MSGTYPE_CLICK));
  EXPECT_FALSE(IsWindowVisible(picker->GetHWND()));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Has(Seen()[UWM_SCREEN_CAPTURE_CHOSEN], 0); }));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Has(Seen()[UWM_STREAMS_MONITOR_CAPTURE_STATE], 1); }));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Has(Seen()[UWM_STREAMS_RELEASE_SOURCE], StreamTypeMonitorCapture); }));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !window_->GetStreams()->IsSourceActive(StreamTypeMonitorCapture); }));
}

TEST_F(MasterWndTest, TheWindowDoubleClickedInThePickerIsCaptured) {
  ForeignProcess hero("hero");
  ForeignWindow game(hero.pid(), "Hero");
  ASSERT_TRUE(driver_->PumpUntil([&] { return game.Mapped(); }));
  auto picker = MakePicker<CSpecificWndScreenCaptureWnd>(Hwnd());
  DuiLib::CUITestDriver pickerDriver(&picker->GetPaintManager());
  auto* list = pickerDriver.FindAs<DuiLib::CListUI>(L"selWndList", L"List");
  ASSERT_NE(list, nullptr);
  // The other program's window has a row named after its id, with the program and the title.
  const HWND target = Win32ForeignWindow(game.id());
  ASSERT_NE(target, nullptr);
  const std::wstring rowName = std::to_wstring(reinterpret_cast<uintptr_t>(target));
  ASSERT_TRUE(pickerDriver.PumpUntil([&] {
    if (!pickerDriver.Find(rowName.c_str())) pickerDriver.Inject(L"btnRefresh", DUI_MSGTYPE_CLICK);
    return pickerDriver.Find(rowName.c_str()) != nullptr;
  }));
  DuiLib::CControlUI* row = pickerDriver.Find(rowName.c_str());
  EXPECT_EQ(row->GetUserData(), std::wstring(L"CListContainerElementUI"));

  // A click on the row selects it; the double click that follows chooses it.
  TapMessages();
  ASSERT_TRUE(pickerDriver.Inject(rowName.c_str(), DUI_MSGTYPE_ITEMCLICK));
  EXPECT_EQ(picker->GetSelectedWindow(), target);
  ASSERT_TRUE(pickerDriver.Inject(rowName.c_str(), DUI_MSGTYPE_DBCLICK));
  ASSERT_TRUE(
      driver_->PumpUntil([&] { return Has(Seen()[UWM_WINDOW_CAPTURE_CHOSEN], reinterpret_cast<WPARAM>(target)); }));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Has(Seen()[UWM_STREAMS_WINDOW_CAPTURE_STATE], 1); }));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Has(Seen()[UWM_STREAMS_RELEASE_SOURCE], StreamTypeWindow); }));

  // Escape hides the picker and posts nothing.
  picker->ShowWindow(true, false);
  const size_t chosen = Seen()[UWM_WINDOW_CAPTURE_CHOSEN].size();
  SendMessageW(picker->GetHWND(), kKeyDown, kEscape, 0);
  EXPECT_FALSE(IsWindowVisible(picker->GetHWND()));
  PostMessageW(Hwnd(), 0x7FF2, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return !Seen()[0x7FF2].empty(); }));
  EXPECT_EQ(Seen()[UWM_WINDOW_CAPTURE_CHOSEN].size(), chosen);
}

TEST_F(MasterWndTest, TheGamePickerAndTheCloseConfirmationPostTheirMessages) {
  ForeignProcess hero("hero");
  ForeignWindow game(hero.pid(), "Hero");
  ASSERT_TRUE(driver_->PumpUntil([&] { return game.Mapped(); }));
  auto picker = MakePicker<CSpecificGameScreenCaptureWnd>(Hwnd());
  DuiLib::CUITestDriver pickerDriver(&picker->GetPaintManager());
  const int index = PickListedWindow(picker.get(), L"[hero]: Hero");
  ASSERT_GE(index, 0);
  EXPECT_EQ(picker->GetSelectedIndex(), index);
  EXPECT_STREQ(picker->GetSelectedWindow(), "Hero:GameWnd:hero");

  TapMessages();
  ASSERT_TRUE(pickerDriver.Inject(L"btnOK", DUI_MSGTYPE_CLICK));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Has(Seen()[UWM_GAME_CAPTURE_CHOSEN], 0); }));

  CCancelGameWnd confirm;
  confirm.SetOwnerWindow(Hwnd());
  ASSERT_NE(confirm.Create(nullptr, L"", kPopup, 0), nullptr) << confirm.GetSkinError();
  DuiLib::CUITestDriver confirmDriver(&confirm.GetPaintManager());
  confirm.ShowWindow(true, false);
  ASSERT_TRUE(confirmDriver.Inject(L"closeGameBtnCue", DUI_MSGTYPE_CLICK));
  EXPECT_FALSE(IsWindowVisible(confirm.GetHWND()));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Has(Seen()[UWM_LEAVE_GAME_LIVE], 0); }));
}

}  // namespace
