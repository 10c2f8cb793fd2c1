// The fixtures of the live-effect tests: a host window with the board's skin for the player, and the
// board as the main window makes it. They share the program's world (LiveEffectWorld.h).
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib's macros would collide with gtest's names.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LiveEffectWorld.h"
#include "core/CSettings.h"
#include "duilib/WindowImplBase.h"
#include "duilib_testing/CUITestDriver.h"
#include "effects/CDragAudioEffectFloatWnd.h"
#include "effects/CDragAudioEffectManager.h"
#include "effects/CLiveEffectHotKeyWnd.h"
#include "effects/CLiveEffectPlayer.h"
#include "effects/CLiveEffectWnd.h"
#include "kit/CButtonLayoutUI.h"
#include "kit/CVolumeSliderWnd.h"
#include "models/CEffectsDepository.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ISorvelStreams.h"
#include "preview_windows.h"
#include "protocol/WindowMessages.h"
#include "test_audio_support.h"
#include "win32/windows.h"

namespace liveeffect_test {

// The board's skin with key cells of the test's choosing, and the main window's posts kept.
class KeyHost : public DuiLib::WindowImplBase {
 public:
  LPCTSTR GetWindowClassName() const override { return L"LiveEffectKeyHost"; }
  DuiLib::CDuiString GetSkinFolder() override { return L"Skin"; }
  DuiLib::CDuiString GetSkinFile() override { return L"LiveEffectHotKeyWnd.xml"; }
  CButtonLayoutUI* AddKey(const wchar_t* keyName, int number) {
    auto* keys = static_cast<DuiLib::CContainerUI*>(m_PaintManager.FindControl(L"titleLayoutCommonAudioLiveEffect"));
    auto* cell = new CButtonLayoutUI(78, 58, L"0,2,10,5");
    if (keyName) cell->AddCustomAttribute(L"key_name", keyName);
    cell->CreateButton(m_hWnd, number);
    cell->SetName(keyName ? keyName : L"");
    keys->Add(cell);
    return cell;
  }
  DuiLib::CControlUI* Cover() { return m_PaintManager.FindControl(L"audioCommonEffectCover"); }
};

class LiveEffectPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GetWorld()->display && GetWorld()->display->ok() && GetWorld()->ok);
    windows_ = std::make_unique<preview_test::PreviewWindows>(270, 480);
    engine_ = CSorvelStreamsFactory::Create(windows_->main(), windows_->preview());
    ASSERT_NE(engine_, nullptr);
    ASSERT_NE(host_.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 100, 100, 290, 290), nullptr);
    driver_ = std::make_unique<DuiLib::CUITestDriver>(&host_.GetPaintManager());
    player_.SetStreams(engine_);
    player_.SetMasterWnd(windows_->main());
  }
  void TearDown() override {
    player_.StopAll();
    GetLiveEffectPlayer()->StopAll();
    GetLiveEffectPlayer()->SetStreams(nullptr);
    if (host_.GetHWND()) DestroyWindow(host_.GetHWND());
    CSorvelStreamsFactory::Destroy(engine_);
  }

  // Lays the keys out, so that their buttons have their places.
  bool LaidOut(CButtonLayoutUI* cell) {
    return driver_->PumpUntil([&] { return cell->GetButton()->GetPos().right > cell->GetButton()->GetPos().left; });
  }
  // Samples the device has played so far (left channel); the file starts again whenever an engine
  // opens the device.
  static std::vector<int16_t> Played() { return audiotest::ReadS16Stereo(GetWorld()->Device()).left; }
  // Waits until the device's latest 0.1 s play the tone at `fraction` of its file level (within
  // `tolerance`); a wrong level never satisfies it. The level last seen is in `last`.
  bool LevelReaches(double fraction, double tolerance, double* last = nullptr) {
    double level = -1;
    const bool reached = driver_->PumpUntil([&] {
      const auto s = Played();
      if (s.size() < 4410) return false;
      level = audiotest::ToneAmplitude(s, s.size() - 4410, 4410, kToneHz) / GetWorld()->fullLevel;
      return std::abs(level - fraction) <= tolerance;
    });
    if (last) *last = level;
    return reached;
  }

  std::unique_ptr<preview_test::PreviewWindows> windows_;
  ISorvelStreams* engine_ = nullptr;
  KeyHost host_;
  std::unique_ptr<DuiLib::CUITestDriver> driver_;
  CLiveEffectPlayer player_;
};

// The board as the main window makes it, hidden, then shown beside the preview.
class HotKeyBoardTest : public LiveEffectPlayerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LiveEffectPlayerTest::SetUp());
    // Unmuted at half volume when the board starts.
    MediaVolumeSettings volumes{};
    CSettings::GetInstance()->GetMediaVolumes(&volumes);
    volumes.liveEffectVolume = 50;
    volumes.isEnableLiveEffectVolume = true;
    CSettings::GetInstance()->SetMediaVolumes(&volumes);
    board_.SetVideoWnd(windows_->preview());
    board_.SetMasterWnd(windows_->main());
    ASSERT_NE(board_.Create(nullptr, L"", WS_POPUP | 0x80, WS_EX_TOOLWINDOW, 0, 0, 0, 0), nullptr)
        << board_.GetSkinError();
    board_.ShowBoard(false);
    board_.SetStreams(engine_);
    board_.InitEffectLists();
    boardDriver_ =
        std::make_unique<DuiLib::CUITestDriver>(&board_.GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
    // Clicks as the toolkit gets them; the keys come from the X server.
    clickDriver_ = std::make_unique<DuiLib::CUITestDriver>(&board_.GetPaintManager());
    ASSERT_TRUE(boardDriver_->IsReady());
    board_.ShowBoard(true);
    ASSERT_TRUE(boardDriver_->WaitMapped(board_.GetHWND()));
    ASSERT_TRUE(boardDriver_->PumpUntil([&] {
      CButtonLayoutUI* last = board_.GetKey(8);
      return last && last->GetButton()->GetPos().right > last->GetButton()->GetPos().left;
    }));
  }
  void TearDown() override {
    clickDriver_.reset();
    boardDriver_.reset();
    if (board_.GetHWND()) DestroyWindow(board_.GetHWND());
    LiveEffectPlayerTest::TearDown();
  }
  std::wstring KeyName(int index) {
    const LPCTSTR name = board_.GetKey(index)->GetCustomAttribute(L"key_name");
    return name ? name : L"";
  }
  CLiveEffectHotKeyWnd board_;
  std::unique_ptr<DuiLib::CUITestDriver> boardDriver_;
  std::unique_ptr<DuiLib::CUITestDriver> clickDriver_;
};

}  // namespace liveeffect_test
