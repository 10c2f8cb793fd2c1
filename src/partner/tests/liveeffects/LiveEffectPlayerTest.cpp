// The live-effect player on an X server of the test program's own, with the real engine whose sound
// goes to SDL's disk driver: the level a sound plays at, the countdown cover over the key that fired
// it, and what a refused, short or nameless effect does.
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

#include "CButtonLayoutUI.h"
#include "CEffectsDepository.h"
#include "CLiveEffectHotKeyWnd.h"
#include "CLiveEffectPlayer.h"
#include "CSettings.h"
#include "CVolumeSliderWnd.h"
#include "duilib/WindowImplBase.h"
#include "duilib_testing/CUITestDriver.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ISorvelStreams.h"
#include "preview_windows.h"
#include "protocol/WindowMessages.h"
#include "test_audio_support.h"
#include "win32/windows.h"
#include "xvfb_display.h"

namespace {

constexpr int kToneHz = 1000;

// The server, the per-user folder with the hot-key list and the engine's sound file: made once,
// before the depository loads its lists at its first use.
class LiveEffectWorld : public ::testing::Environment {
 public:
  void SetUp() override {
    display = std::make_unique<XvfbDisplay>(1280, 800, std::vector<XvfbDisplay::MonitorSpec>{{0, 0, 1280, 800}});
    audiotest::UseDiskAudio(data.File("device.raw"));
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    const std::string effects = data.Path() + "/Quintar/QuintarCam/Effects/Common";
    std::filesystem::create_directories(effects);
    std::filesystem::create_directories(data.Path() + "/Quintar/QuintarCam/EffectList");
    ok = audiotest::MakeTone(effects + "/long.wav", kToneHz, 8.0) &&
         audiotest::MakeTone(effects + "/other.wav", kToneHz, 8.0) &&
         audiotest::MakeTone(effects + "/second.wav", kToneHz, 1.0) &&
         audiotest::MakeTone(effects + "/blip.wav", kToneHz, 0.03);
    MeasureFile(effects + "/long.wav");
    // Four sounds in the Common list and an empty hot-key list: the board seeds its keys from them.
    std::ofstream(data.Path() + "/Quintar/QuintarCam/EffectList/Common.json")
        << R"({"config":{"version":"1"},"Common":{"data":[)"
        << R"({"name":"long","showName":"Long","path":"Effects/Common/","effect":"long.wav","thumbnail":"long.png"},)"
        << R"({"name":"other","showName":"Other","path":"Effects/Common/","effect":"other.wav","thumbnail":"o.png"},)"
        << R"({"name":"blip","showName":"Blip","path":"Effects/Common/","effect":"blip.wav","thumbnail":"b.png"},)"
        << R"({"name":"gone","showName":"Gone","path":"Effects/Common/","effect":"gone.wav","thumbnail":"g.png"},)"
        << R"({"name":"second","showName":"Second","path":"Effects/Common/","effect":"second.wav","thumbnail":"s.png"}]}})";
    std::ofstream(data.Path() + "/Quintar/QuintarCam/EffectList/LiveEffectHotKey.json")
        << R"({"config":{"version":"1"},"LiveEffectHotKey":{"data":[]}})";
  }
  void TearDown() override { display.reset(); }
  // The tone's level in its file, as the device plays it at full volume.
  void MeasureFile(const std::string& wav) {
    const std::string raw = data.File("long.raw");
    if (!audiotest::RunFfmpeg({"-i", wav, "-f", "s16le", raw})) return;
    fullLevel = audiotest::ToneAmplitude(audiotest::ReadS16Stereo(raw).left, 4410, 4410, kToneHz);
  }
  double fullLevel = 0;
  std::string Device() const { return data.File("device.raw"); }
  audiotest::TempDir data;
  std::unique_ptr<XvfbDisplay> display;
  bool ok = false;
};
LiveEffectWorld* const g_world = static_cast<LiveEffectWorld*>(::testing::AddGlobalTestEnvironment(new LiveEffectWorld));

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
    ASSERT_TRUE(g_world->display && g_world->display->ok() && g_world->ok);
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
  static std::vector<int16_t> Played() { return audiotest::ReadS16Stereo(g_world->Device()).left; }
  // Waits until the device's latest 0.1 s play the tone at `fraction` of its file level (within
  // `tolerance`); a wrong level never satisfies it. The level last seen is in `last`.
  bool LevelReaches(double fraction, double tolerance, double* last = nullptr) {
    double level = -1;
    const bool reached = driver_->PumpUntil([&] {
      const auto s = Played();
      if (s.size() < 4410) return false;
      level = audiotest::ToneAmplitude(s, s.size() - 4410, 4410, kToneHz) / g_world->fullLevel;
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

// A fresh sound and one whose volume moves while it plays reach the device at the same level: the
// percent becomes the engine's 0 to 128 scale for both.
TEST_F(LiveEffectPlayerTest, ASoundPlaysAtTheVolumeSetFreshOrMoved) {
  CButtonLayoutUI* key = host_.AddKey(L"long", 1);
  ASSERT_TRUE(LaidOut(key));
  ASSERT_GT(g_world->fullLevel, 0.01);
  double level = 0;
  player_.SetVolume(50);
  player_.Play(kCategoryCommon, key, host_.Cover());
  EXPECT_TRUE(LevelReaches(64.0 / 128.0, 0.02, &level)) << level;
  player_.SetVolume(20);
  EXPECT_TRUE(LevelReaches(25.0 / 128.0, 0.02, &level)) << level;
  player_.Play(kCategoryCommon, key, host_.Cover());  // fresh at 20
  EXPECT_TRUE(LevelReaches(25.0 / 128.0, 0.02, &level)) << level;
  player_.SetVolume(50);
  EXPECT_TRUE(LevelReaches(64.0 / 128.0, 0.02, &level)) << level;
}

// The cover lies over the whole key at the start and shrinks from the right in 50 ms steps of a
// twentieth of the key for a one-second sound, then hides; firing another key moves it there.
TEST_F(LiveEffectPlayerTest, TheCoverCountsTheSoundDownOverItsKey) {
  CButtonLayoutUI* first = host_.AddKey(L"second", 1);
  CButtonLayoutUI* other = host_.AddKey(L"long", 2);
  ASSERT_TRUE(LaidOut(first) && LaidOut(other));
  DuiLib::CControlUI* cover = host_.Cover();
  player_.Play(kCategoryCommon, first, cover);
  const RECT button = first->GetButton()->GetPos();
  ASSERT_TRUE(player_.GetCover()->IsRunning());
  EXPECT_EQ(player_.GetCoverOwner(), first->GetButton());
  EXPECT_EQ(player_.GetCover()->GetCategory(), kCategoryCommon);
  EXPECT_NE(player_.GetCover()->GetPath().find(L"second.wav"), std::wstring::npos);
  EXPECT_EQ(cover->GetPos().left, button.left);
  EXPECT_EQ(cover->GetPos().right, button.right);
  EXPECT_TRUE(cover->IsVisible());
  const int width = button.right - button.left;
  std::vector<int> widths;
  ASSERT_TRUE(driver_->PumpUntil([&] {
    if (cover->IsVisible()) widths.push_back(cover->GetPos().right - cover->GetPos().left);
    return !player_.GetCover()->IsRunning();
  }));
  EXPECT_FALSE(cover->IsVisible());
  EXPECT_EQ(player_.GetCoverOwner(), nullptr);
  EXPECT_TRUE(player_.GetCover()->GetPath().empty());
  ASSERT_GE(widths.size(), 2u);
  for (int w : widths) {
    // Every width is a whole number of steps of the key's twentieth, and none grows.
    const int steps = (w * 20 + width - 1) / width;
    EXPECT_NEAR(w, steps * width / 20.0, 1.0);
  }
  EXPECT_TRUE(std::is_sorted(widths.rbegin(), widths.rend()));
  EXPECT_LT(widths.back(), width);

  // A second key while the first counts down: the countdown moves over the second key.
  player_.Play(kCategoryCommon, first, cover);
  ASSERT_TRUE(player_.GetCover()->IsRunning());
  player_.Play(kCategoryCommon, other, cover);
  EXPECT_EQ(player_.GetCoverOwner(), other->GetButton());
  EXPECT_EQ(cover->GetPos().left, other->GetButton()->GetPos().left);
  EXPECT_NEAR(player_.GetCover()->GetSteps(), 8000 / 50, 1);
}

// A refused sound tells the main window and shows no cover; a sound under one step shows none; a key
// without a name plays and stops nothing.
TEST_F(LiveEffectPlayerTest, RefusedShortAndNamelessEffectsShowNoCover) {
  CButtonLayoutUI* gone = host_.AddKey(L"gone", 1);
  CButtonLayoutUI* blip = host_.AddKey(L"blip", 2);
  CButtonLayoutUI* playing = host_.AddKey(L"long", 3);
  CButtonLayoutUI* nameless = host_.AddKey(nullptr, 4);
  ASSERT_TRUE(LaidOut(gone) && LaidOut(nameless));
  DuiLib::CControlUI* cover = host_.Cover();
  MSG msg;
  while (PeekMessageW(&msg, windows_->main(), UWM_TIP_SPEAKER_MISSING, UWM_TIP_SPEAKER_MISSING, PM_REMOVE)) {
  }
  for (CButtonLayoutUI* cell : {gone, blip}) {
    player_.Play(kCategoryCommon, cell, cover);
    EXPECT_FALSE(player_.GetCover()->IsRunning());
    EXPECT_FALSE(cover->IsVisible());
    EXPECT_EQ(player_.GetCoverOwner(), nullptr);
  }
  EXPECT_TRUE(PeekMessageW(&msg, windows_->main(), UWM_TIP_SPEAKER_MISSING, UWM_TIP_SPEAKER_MISSING, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, windows_->main(), UWM_TIP_SPEAKER_MISSING, UWM_TIP_SPEAKER_MISSING, PM_REMOVE));

  player_.Play(kCategoryCommon, playing, cover);
  ASSERT_TRUE(player_.GetCover()->IsRunning());
  player_.Play(kCategoryCommon, nameless, cover);
  EXPECT_EQ(player_.GetCoverOwner(), playing->GetButton());
  EXPECT_TRUE(cover->IsVisible());
}

// A player that goes while its sound counts down leaves nothing running that could touch it.
TEST_F(LiveEffectPlayerTest, APlayerDestroyedWhileCountingDownLeavesNoStep) {
  CButtonLayoutUI* key = host_.AddKey(L"long", 1);
  ASSERT_TRUE(LaidOut(key));
  auto player = std::make_unique<CLiveEffectPlayer>();
  player->SetStreams(engine_);
  player->Play(kCategoryCommon, key, host_.Cover());
  ASSERT_TRUE(player->GetCover()->IsRunning());
  player.reset();
  // The cover went with the player; a step still queued would now run on freed memory, which the
  // sanitizer build would see.
  EXPECT_FALSE(host_.Cover()->IsVisible());
  driver_->Pump();
  engine_->StopSoundEffect();
}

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
    ASSERT_NE(board_.Create(nullptr, L"", WS_POPUP | 0x80, WS_EX_TOOLWINDOW, 0, 0, 0, 0), nullptr) << board_.GetSkinError();
    board_.ShowBoard(false);
    board_.SetStreams(engine_);
    board_.InitEffectLists();
    boardDriver_ = std::make_unique<DuiLib::CUITestDriver>(&board_.GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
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

// The first start seeds the keys from the Common list in order, the rest blank, and a cleared key
// keeps its position in the list file: a fresh load finds nine entries, the cleared one empty.
TEST_F(HotKeyBoardTest, KeysAreSeededFromTheCommonListAndAClearedKeySurvivesARestart) {
  const wchar_t* names[] = {L"long", L"other", L"blip", L"gone", L"second"};
  const wchar_t* shown[] = {L"Long", L"Other", L"Blip", L"Gone", L"Second"};
  for (int i = 0; i < CLiveEffectHotKeyWnd::kKeyCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(KeyName(i), i < 5 ? names[i] : L"");
    EXPECT_EQ(std::wstring(board_.GetKey(i)->GetButton()->GetText().GetData()), i < 5 ? shown[i] : L"（空白）");
  }
  // The key the other tests leave alone.
  board_.ClearKey(board_.GetKey(3));
  EXPECT_EQ(KeyName(3), L"");
  EXPECT_EQ(std::wstring(board_.GetKey(3)->GetButton()->GetText().GetData()), L"（空白）");

  CEffectsDepository restarted;
  restarted.Load();
  CEffectLoaderXML* keys = restarted.GetLoader(kCategoryLiveEffectHotKey);
  ASSERT_NE(keys, nullptr);
  std::vector<std::wstring> stored;
  for (int i = 0; i < CLiveEffectHotKeyWnd::kKeyCount; ++i) {
    std::wstring name = L"(missing)";
    EffectItem item{};
    if (keys->GetItemByIndex(i, item)) name = item.name;
    stored.push_back(name);
  }
  EXPECT_EQ(stored, (std::vector<std::wstring>{L"long", L"other", L"blip", L"", L"second", L"", L"", L"", L""}));
}

// Real X keys while the board has the focus: 1 to 9 of the main block and of the keypad (NumLock
// locked) fire their keys, with Ctrl too; Enter, Space and Escape do nothing.
TEST_F(HotKeyBoardTest, DigitKeysOfEitherBlockFireTheirKeys) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const unsigned numLock = XkbKeysymToModifiers(d, XK_Num_Lock);
  XkbLockModifiers(d, XkbUseCoreKbd, numLock, numLock);
  XSetInputFocus(d, Win32GetXWindow(board_.GetHWND()), RevertToParent, CurrentTime);
  XSync(d, False);
  CLiveEffectPlayer* player = GetLiveEffectPlayer();
  auto type = [&](std::vector<KeySym> syms) {
    for (KeySym s : syms) XTestFakeKeyEvent(d, XKeysymToKeycode(d, s), True, CurrentTime);
    for (auto it = syms.rbegin(); it != syms.rend(); ++it) XTestFakeKeyEvent(d, XKeysymToKeycode(d, *it), False, CurrentTime);
    XSync(d, False);
  };
  auto firedKey = [&](int index) {
    return boardDriver_->PumpUntil([&] { return player->GetCoverOwner() == board_.GetKey(index)->GetButton(); });
  };
  type({XK_1});
  EXPECT_TRUE(firedKey(0));
  type({XK_KP_2});
  EXPECT_TRUE(firedKey(1));
  type({XK_Control_L, XK_1});
  EXPECT_TRUE(firedKey(0));
  // Keys that fire nothing, then one that does: the countdown moves only at the last.
  type({XK_Return});
  type({XK_space});
  type({XK_Escape});
  type({XK_KP_2});
  EXPECT_TRUE(firedKey(1));
  EXPECT_TRUE(IsWindowVisible(board_.GetHWND()));
  XkbLockModifiers(d, XkbUseCoreKbd, numLock, 0);
  XCloseDisplay(d);
}

// Muting through the switch silences the playing sound at the device and keeps the stored volume;
// unmuting brings the slider's level back, and a slider move is stored at once.
TEST_F(HotKeyBoardTest, MuteAndUnmuteGoThroughThePopUpToTheDevice) {
  MediaVolumeSettings volumes{};
  EXPECT_EQ(GetLiveEffectPlayer()->GetVolume(), 50);
  double level = 0;
  board_.FireKey(0);
  EXPECT_TRUE(LevelReaches(64.0 / 128.0, 0.02, &level)) << level;

  ASSERT_TRUE(clickDriver_->Click(L"btnLiveAudioClose"));
  ASSERT_TRUE(boardDriver_->PumpUntil([&] { return boardDriver_->IsVisible(L"btnLiveAudioOpen"); }));
  EXPECT_FALSE(boardDriver_->IsVisible(L"btnLiveAudioClose"));
  EXPECT_TRUE(LevelReaches(0.0, 0.005, &level)) << level;
  CSettings::GetInstance()->GetMediaVolumes(&volumes);
  EXPECT_FALSE(volumes.isEnableLiveEffectVolume);
  EXPECT_EQ(volumes.liveEffectVolume, 50);

  ASSERT_TRUE(clickDriver_->Click(L"btnLiveAudioOpen"));
  ASSERT_TRUE(boardDriver_->PumpUntil([&] { return boardDriver_->IsVisible(L"btnLiveAudioClose"); }));
  EXPECT_TRUE(LevelReaches(64.0 / 128.0, 0.02, &level)) << level;
  CSettings::GetInstance()->GetMediaVolumes(&volumes);
  EXPECT_TRUE(volumes.isEnableLiveEffectVolume);

  board_.OnVolumeChanged(30);  // what the pop-up reports while its slider moves
  CSettings::GetInstance()->GetMediaVolumes(&volumes);
  EXPECT_EQ(volumes.liveEffectVolume, 30);
}

}  // namespace
