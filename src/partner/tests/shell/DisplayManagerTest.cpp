// The display-mode pop-up as the main window of this process creates it, with the real engine:
// each choice sets the engine's layout, enables the swap where there are two places and tells the
// main window; only the 50 % half screen is offered; landscape output and game layouts disable
// what does not apply.
#include <gtest/gtest.h>

#include <memory>

#include "CDisplayManager.h"
#include "CMasterWnd.h"
#include "CSettings.h"
#include "duilib_testing/CUITestDriver.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

namespace {

class DisplayModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CSettings::GetInstance()->LoadSettings();
    window_ = std::make_unique<CMasterWnd>();
    ASSERT_NE(window_->Create(nullptr, L"main", 0x96CA0000, 0, 0, 0, 965, 660), nullptr) << window_->GetSkinError();
    window_->ResizeClient(10, 10);
    window_->ShowWindow(true, false);
    main_ = std::make_unique<DuiLib::CUITestDriver>(&window_->GetPaintManager());
    ASSERT_TRUE(main_->PumpUntil([&] { return IsWindowVisible(window_->GetHWND()) && Width() > 10; }, 120000));
    engine_ = window_->GetStreams();
    popup_ = window_->GetDisplayManager();
    ASSERT_TRUE(engine_ && popup_);
    driver_ = std::make_unique<DuiLib::CUITestDriver>(&popup_->GetPaintManager());
  }
  void TearDown() override {
    driver_.reset();
    main_.reset();
    window_.reset();
  }
  int Width() const {
    RECT rc{};
    GetClientRect(window_->GetHWND(), &rc);
    return rc.right - rc.left;
  }
  bool PopupVisible() const { return IsWindowVisible(popup_->GetHWND()) != FALSE; }
  // Opens the pop-up and clicks a choice; the pop-up hides itself and the main window hears.
  bool Choose(const wchar_t* option) {
    if (!Open(option)) return false;
    if (!driver_->Click(option)) return false;
    main_->Pump();
    return !PopupVisible();
  }
  // Shows the pop-up and waits until it is laid out, so a control can be clicked where it is.
  bool Open(const wchar_t* control) {
    ::ShowWindow(popup_->GetHWND(), SW_SHOW);
    return driver_->PumpUntil([&] { return driver_->Find(control)->GetPos().right > 0; });
  }
  bool PhoneButtonTakesInput() const {
    DuiLib::CControlUI* qr = window_->GetPaintManager().FindControl(L"qrcodeBtn");
    return qr && qr->IsMouseEnabled();
  }

  std::unique_ptr<CMasterWnd> window_;
  std::unique_ptr<DuiLib::CUITestDriver> main_;
  std::unique_ptr<DuiLib::CUITestDriver> driver_;
  ISorvelStreams* engine_ = nullptr;
  CDisplayManager* popup_ = nullptr;
};

TEST_F(DisplayModesTest, EachChoiceSetsItsLayoutAndTheSwapWhereThereAreTwoPlaces) {
  SIZE output{};
  engine_->GetOutputSize(&output);
  ASSERT_LE(output.cx, output.cy) << "the program starts with portrait output";
  // Only the 50 % half screen is offered; the swap waits for a layout with two places.
  EXPECT_TRUE(driver_->IsVisible(L"halfScreenOpt"));
  EXPECT_FALSE(driver_->IsVisible(L"half70ScreenOpt"));
  EXPECT_FALSE(driver_->IsVisible(L"half80ScreenOpt"));
  EXPECT_FALSE(driver_->IsEnabled(L"switchScreenBtn"));

  struct Case {
    const wchar_t* option;
    int mode;
    bool swap;
    bool phone;  // what the main window makes of the messages
  } cases[] = {{L"PipOpt", 6, true, true},
               {L"splitScreenOpt", 5, true, true},
               {L"halfScreenOpt", 2, false, false},
               {L"FullOpt", 1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<const void*>(c.option));
    ASSERT_TRUE(Choose(c.option));
    EXPECT_EQ(engine_->GetLayoutMode(), c.mode);
    EXPECT_EQ(driver_->IsEnabled(L"switchScreenBtn"), c.swap);
    EXPECT_TRUE(main_->PumpUntil([&] { return PhoneButtonTakesInput() == c.phone; }));
    // The chosen one carries the mark.
    EXPECT_EQ(driver_->Find(c.option)->GetBkImage(), L"img/btn_display_selected_new_bk.png");
  }
  // A second click on an option chosen before deselects it: the pop-up hides, but no mode is set.
  ASSERT_TRUE(driver_->IsSelected(L"PipOpt"));
  ASSERT_TRUE(Choose(L"PipOpt"));
  EXPECT_FALSE(driver_->IsSelected(L"PipOpt"));
  EXPECT_EQ(engine_->GetLayoutMode(), 1);
  ASSERT_TRUE(Choose(L"splitScreenOpt"));  // deselected too
  ASSERT_TRUE(Choose(L"splitScreenOpt"));
  ASSERT_EQ(engine_->GetLayoutMode(), 5);

  // The swap exchanges the places and hides the pop-up without a message.
  ASSERT_TRUE(Open(L"switchScreenBtn"));
  ASSERT_TRUE(driver_->Click(L"switchScreenBtn"));
  EXPECT_FALSE(PopupVisible());
  EXPECT_EQ(engine_->GetLayoutMode(), 5);
}

TEST_F(DisplayModesTest, LandscapeOutputFallsBackFromHalfScreenAndGameLayoutsDisableTheChoices) {
  ASSERT_TRUE(Choose(L"halfScreenOpt"));
  ASSERT_EQ(engine_->GetLayoutMode(), 2);
  main_->Pump();
  const bool phoneBefore = PhoneButtonTakesInput();
  // The output turns landscape: full screen, no message, the half screens off.
  engine_->ApplyCameraConfig(L"", 640, 480, 15);
  ASSERT_TRUE(main_->PumpUntil([&] {
    SIZE s{};
    engine_->GetOutputSize(&s);
    return s.cx > s.cy;
  }, 30000));
  popup_->UpdateForOutput();
  EXPECT_EQ(engine_->GetLayoutMode(), 1);
  EXPECT_FALSE(driver_->IsSelected(L"halfScreenOpt"));
  EXPECT_FALSE(driver_->IsEnabled(L"halfScreenOpt"));
  EXPECT_FALSE(driver_->IsSelected(L"FullOpt"));  // not marked
  main_->Pump();
  EXPECT_EQ(PhoneButtonTakesInput(), phoneBefore);

  // A game starting in picture-in-picture goes to full screen; the choices wait for its end.
  ASSERT_TRUE(Choose(L"PipOpt"));
  SendMessageW(window_->GetHWND(), UWM_STREAMS_GAME_START, 0, 0);
  EXPECT_EQ(engine_->GetLayoutMode(), 1);
  EXPECT_TRUE(driver_->IsSelected(L"FullOpt"));
  EXPECT_FALSE(driver_->IsSelected(L"PipOpt"));
  EXPECT_FALSE(driver_->IsEnabled(L"FullOpt"));
  EXPECT_FALSE(driver_->IsEnabled(L"splitScreenOpt"));
  SendMessageW(window_->GetHWND(), UWM_STREAMS_GAME_END, 0, 0);
  EXPECT_TRUE(driver_->IsEnabled(L"PipOpt"));

  // In the custom layout the full screen stays enabled; the others are deselected.
  engine_->SetLayoutMode(12);
  popup_->UpdateForOutput();
  EXPECT_TRUE(driver_->IsEnabled(L"FullOpt"));
  EXPECT_FALSE(driver_->IsEnabled(L"switchScreenBtn"));
}

}  // namespace
