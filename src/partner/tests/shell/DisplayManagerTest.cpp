// The display-mode pop-up as the main window of this process creates it, with the real engine:
// each choice sets the engine's layout, enables the swap where there are two places and tells the
// main window; only the 50 % half screen is offered; landscape output and game layouts disable
// what does not apply.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "capture/capture.h"
#include "core/CSettings.h"
#include "duilib_testing/CUITestDriver.h"
#include "kit/MasterWndMessages.h"
#include "models/GuideSchedule.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/ISorvelStreams.h"
#include "picture_probe.h"
#include "protocol/WindowMessages.h"
#include "shell/CDisplayManager.h"
#include "shell/CMasterWnd.h"
#include "win32/windows.h"

namespace {

class DisplayModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CSettings::GetInstance()->LoadSettings();
    MarkGeneralGuidesShown();  // no start tour over the main window
    cap::SyntheticCameraSpec camera;
    camera.name = L"Cam A";
    camera.id = L"synthetic:Cam A";
    camera.formats = {{L"MJPEG", 640, 480, 30}};
    cap::set_synthetic_cameras({camera});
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
  } cases[] = {{L"PipOpt", LAYOUT_PIP, true, true},
               {L"splitScreenOpt", LAYOUT_SPLIT, true, true},
               {L"halfScreenOpt", LAYOUT_HALF, false, false},
               {L"FullOpt", LAYOUT_FULL, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<const void*>(c.option));
    ASSERT_TRUE(Choose(c.option));
    EXPECT_EQ(engine_->GetLayoutMode(), c.mode);
    EXPECT_EQ(driver_->IsEnabled(L"switchScreenBtn"), c.swap);
    EXPECT_TRUE(main_->PumpUntil([&] { return PhoneButtonTakesInput() == c.phone; }));
    // The chosen one carries the mark.
    EXPECT_EQ(driver_->Find(c.option)->GetBkImage(), L"img/btn_display_selected_new_bk.png");
  }
  // One choice is chosen at a time: an option chosen before is unchosen by the next choice (its
  // deselection sets no mode), so a later click on it chooses it again.
  for (const wchar_t* option : {L"PipOpt", L"splitScreenOpt", L"halfScreenOpt"})
    EXPECT_FALSE(driver_->IsSelected(option)) << static_cast<const void*>(option);
  EXPECT_TRUE(driver_->IsSelected(L"FullOpt"));
  ASSERT_TRUE(Choose(L"PipOpt"));
  EXPECT_EQ(engine_->GetLayoutMode(), LAYOUT_PIP);
  EXPECT_FALSE(driver_->IsSelected(L"FullOpt"));
  EXPECT_EQ(driver_->Find(L"FullOpt")->GetBkImage(), L"");
  // A click on the chosen one changes nothing, and the pop-up stays for another choice.
  ASSERT_TRUE(Open(L"PipOpt"));
  ASSERT_TRUE(driver_->Click(L"PipOpt"));
  EXPECT_TRUE(PopupVisible());
  EXPECT_TRUE(driver_->IsSelected(L"PipOpt"));
  ASSERT_TRUE(Choose(L"splitScreenOpt"));
  ASSERT_EQ(engine_->GetLayoutMode(), LAYOUT_SPLIT);

  // The swap exchanges the places and hides the pop-up without a message.
  ASSERT_TRUE(Open(L"switchScreenBtn"));
  ASSERT_TRUE(driver_->Click(L"switchScreenBtn"));
  EXPECT_FALSE(PopupVisible());
  EXPECT_EQ(engine_->GetLayoutMode(), LAYOUT_SPLIT);
}

// What one rectangle of the output shows: the synthetic camera (at least two of its coloured quarters,
// no magenta) or the magenta picture (a quarter of it at least, as a square picture fitted into the
// place leaves black bars, and none of the camera's colours).
enum class Shown { kCamera, kPicture, kOther };

Shown WhatIsIn(const std::vector<uint32_t>& pixels, int width, const RECT& r) {
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 48) return false;
    return true;
  };
  int red = 0, green = 0, blue = 0, white = 0, magenta = 0, samples = 0;
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i, ++samples) {
      const int x = r.left + (r.right - r.left) * (2 * i + 1) / 16, y = r.top + (r.bottom - r.top) * (2 * j + 1) / 16;
      const uint32_t c = pixels[static_cast<size_t>(y) * width + x];
      red += near(c, 0xFF0000), green += near(c, 0x00FF00), blue += near(c, 0x0000FF), white += near(c, 0xFFFFFF);
      magenta += near(c, 0xC800C8);
    }
  if (magenta == 0 && (red > 0) + (green > 0) + (blue > 0) + (white > 0) >= 2) return Shown::kCamera;
  if (magenta >= samples / 4 && red + green + blue + white == 0) return Shown::kPicture;
  return Shown::kOther;
}

// The two sources in picture-in-picture and split, before and after the swap (the camera comes first
// in the engine's order of sources); then a mode with one place lets the picture go. Output 540 x 960: the inset is
// 372,399 168 x 300, the split halves are 270 x 480 from row 104 with black strips above and below.
TEST_F(DisplayModesTest, TwoSourcesLandInTheirPlacesAndTheSwapExchangesThem) {
  PostMessageW(window_->GetHWND(), UWM_CAMERA_COMMAND, 1, 0);
  ASSERT_TRUE(main_->PumpUntil([&] { return engine_->IsSourceActive(StreamTypeCamera); }, 60000));
  const std::string picture = Win32UserDataDir() + "/magenta.png";
  ASSERT_TRUE(picture_test::WriteSolid(Utf8ToWide(picture), 64, 64, picture_test::Bgr{200, 0, 200}));
  ASSERT_TRUE(Choose(L"PipOpt"));
  ASSERT_TRUE(engine_->OpenImage(Utf8ToWide(picture).c_str()));
  ASSERT_TRUE(main_->PumpUntil([&] { return engine_->IsSourceActive(StreamTypePicture); }, 60000));

  struct Place {
    RECT rect;
    Shown shown;
  };
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  // Waits until the output shows each place as expected; false with the last picture read.
  auto outputShows = [&](const std::vector<Place>& places) {
    return main_->PumpUntil(
        [&] {
          if (!ReadEngineOutput(&pixels, &width, &height) || width != 540 || height != 960) return false;
          for (const Place& p : places)
            if (WhatIsIn(pixels, width, p.rect) != p.shown) return false;
          return true;
        },
        30000);
  };
  const RECT aboveInset{0, 0, 540, 399}, inset{374, 401, 538, 697};
  const RECT left{0, 104, 270, 584}, right{270, 104, 540, 584};
  const RECT strips[] = {{0, 0, 540, 104}, {0, 584, 540, 960}};

  EXPECT_TRUE(outputShows({{aboveInset, Shown::kCamera}, {inset, Shown::kPicture}})) << "picture in picture";
  ASSERT_TRUE(Open(L"switchScreenBtn"));
  ASSERT_TRUE(driver_->Click(L"switchScreenBtn"));
  EXPECT_TRUE(outputShows({{aboveInset, Shown::kPicture}, {inset, Shown::kCamera}})) << "picture in picture, swapped";

  // The swap carries over into split; only the modes with one place end it.
  ASSERT_TRUE(Choose(L"splitScreenOpt"));
  ASSERT_EQ(engine_->GetLayoutMode(), LAYOUT_SPLIT);
  EXPECT_TRUE(outputShows({{left, Shown::kPicture}, {right, Shown::kCamera}})) << "split";
  for (const RECT& strip : strips)
    for (int y = strip.top; y < strip.bottom; y += 17)
      for (int x = strip.left; x < strip.right; x += 13)
        ASSERT_EQ(pixels[static_cast<size_t>(y) * width + x] & 0xF0F0F0, 0u) << "black strip at " << x << "," << y;
  ASSERT_TRUE(Open(L"switchScreenBtn"));
  ASSERT_TRUE(driver_->Click(L"switchScreenBtn"));
  EXPECT_TRUE(outputShows({{left, Shown::kCamera}, {right, Shown::kPicture}})) << "split, swapped back";

  // One place: the picture is let go and the camera fills the band.
  ASSERT_TRUE(Choose(L"halfScreenOpt"));
  EXPECT_TRUE(main_->PumpUntil([&] { return !engine_->IsSourceActive(StreamTypePicture); }, 30000));
  EXPECT_TRUE(engine_->IsSourceActive(StreamTypeCamera));
  EXPECT_TRUE(outputShows({{RECT{0, 104, 540, 584}, Shown::kCamera}})) << "half screen";
}

TEST_F(DisplayModesTest, LandscapeOutputFallsBackFromHalfScreenAndGameLayoutsDisableTheChoices) {
  ASSERT_TRUE(Choose(L"halfScreenOpt"));
  ASSERT_EQ(engine_->GetLayoutMode(), LAYOUT_HALF);
  main_->Pump();
  const bool phoneBefore = PhoneButtonTakesInput();
  // The output turns landscape: full screen, no message, the half screens off.
  engine_->ApplyCameraConfig(L"", 640, 480, 15);
  ASSERT_TRUE(main_->PumpUntil(
      [&] {
        SIZE s{};
        engine_->GetOutputSize(&s);
        return s.cx > s.cy;
      },
      30000));
  popup_->UpdateForOutput();
  EXPECT_EQ(engine_->GetLayoutMode(), LAYOUT_FULL);
  EXPECT_FALSE(driver_->IsSelected(L"halfScreenOpt"));
  EXPECT_FALSE(driver_->IsEnabled(L"halfScreenOpt"));
  EXPECT_FALSE(driver_->IsSelected(L"FullOpt"));  // not marked
  main_->Pump();
  EXPECT_EQ(PhoneButtonTakesInput(), phoneBefore);

  // A game starting in picture-in-picture goes to full screen; the choices wait for its end.
  ASSERT_TRUE(Choose(L"PipOpt"));
  SendMessageW(window_->GetHWND(), UWM_STREAMS_GAME_START, 0, 0);
  EXPECT_EQ(engine_->GetLayoutMode(), LAYOUT_FULL);
  EXPECT_TRUE(driver_->IsSelected(L"FullOpt"));
  EXPECT_FALSE(driver_->IsSelected(L"PipOpt"));
  EXPECT_FALSE(driver_->IsEnabled(L"FullOpt"));
  EXPECT_FALSE(driver_->IsEnabled(L"splitScreenOpt"));
  SendMessageW(window_->GetHWND(), UWM_STREAMS_GAME_END, 0, 0);
  EXPECT_TRUE(driver_->IsEnabled(L"PipOpt"));

  // In the custom layout the full screen stays enabled; the others are deselected.
  engine_->SetLayoutMode(LAYOUT_CUSTOM);
  popup_->UpdateForOutput();
  EXPECT_TRUE(driver_->IsEnabled(L"FullOpt"));
  EXPECT_FALSE(driver_->IsEnabled(L"switchScreenBtn"));
}

}  // namespace
