// The live-effect player on an X server of the test program's own, with the real engine whose sound
// goes to SDL's disk driver: the level a sound plays at, the countdown cover over the key that fired
// it, and what a refused, short or nameless effect does.
#include "LiveEffectFixtures.h"

#include "EngineOutputReader.h"
#include "flairtext/IFlairtextManager.h"
#include "partner_streams/ELayoutMode.h"

namespace {

using namespace liveeffect_test;

// A fresh sound and one whose volume moves while it plays reach the device at the same level: the
// percent becomes the engine's 0 to 128 scale for both.
TEST_F(LiveEffectPlayerTest, ASoundPlaysAtTheVolumeSetFreshOrMoved) {
  CButtonLayoutUI* key = host_.AddKey(L"long", 1);
  ASSERT_TRUE(LaidOut(key));
  ASSERT_GT(GetWorld()->fullLevel, 0.01);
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

// An animation package plays over the output picture (portrait output stretches it), stops the
// sound before it and shows no cover; a package without configuration plays nothing, and stopping
// takes the animation off the picture.
TEST_F(LiveEffectPlayerTest, AnAnimationPackagePlaysOverTheOutputWithoutACover) {
  engine_->SetAcceleration(false);
  engine_->SetLayoutMode(LAYOUT_FULL);
  engine_->StartOutputThread();
  CButtonLayoutUI* sound = host_.AddKey(L"long", 1);
  CButtonLayoutUI* hearts = host_.AddKey(L"hearts", 2);
  CButtonLayoutUI* broken = host_.AddKey(L"broken", 3);
  ASSERT_TRUE(LaidOut(broken));
  const wchar_t* element = GetFlashElementName(kCategoryAiranimation);
  // The animation's place on the output; empty while the engine shows none.
  auto bounds = [&] {
    SubtitleItem item{};
    unsigned count = 1;
    if (!engine_->GetFlairtextItems(element, &item, &count) || count == 0) return RECT{0, 0, 0, 0};
    return item.bounds;
  };
  // The share of white pixels inside r on the output, read from the frame channel.
  auto whiteShare = [](const RECT& r) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!ReadEngineOutput(&pixels, &width, &height)) return -1.0;
    int white = 0, total = 0;
    for (int y = std::max<int>(r.top + 2, 0); y < std::min<int>(r.bottom - 2, height); ++y)
      for (int x = std::max<int>(r.left + 2, 0); x < std::min<int>(r.right - 2, width); ++x, ++total)
        white += pixels[static_cast<size_t>(y) * width + x] == 0xFFFFFF;
    return total > 0 ? static_cast<double>(white) / total : -1.0;
  };

  player_.Play(kCategoryAiranimation, broken, host_.Cover());
  player_.Play(kCategoryCommon, sound, host_.Cover());
  ASSERT_TRUE(player_.GetCover()->IsRunning());
  player_.Play(kCategoryAiranimation, hearts, host_.Cover());
  EXPECT_FALSE(player_.GetCover()->IsRunning());
  EXPECT_FALSE(host_.Cover()->IsVisible());
  EXPECT_TRUE(std::filesystem::exists(GetWorld()->UserFolder() + "/Effects/Airanimation/hearts/config.json"));
  SIZE output{};
  engine_->GetOutputSize(&output);
  ASSERT_EQ(player_.GetPackage().count, 1u);
  const MovingInfo& moving = player_.GetPackage().entries[0].subtitle->moving_info;
  if (output.cx < output.cy) {
    EXPECT_EQ(moving.moving_rect.right, 168);   // 200 x 0.84375
    EXPECT_EQ(moving.moving_rect.bottom, 120);  // 60 x 2
    EXPECT_EQ(moving.speed_in_pixels_per_sec, 84);
  } else {
    EXPECT_EQ(moving.moving_rect.right, 200);
    EXPECT_EQ(moving.moving_rect.bottom, 60);
  }
  RECT place{};
  ASSERT_TRUE(driver_->PumpUntil([&] {
    place = bounds();
    return place.right > place.left;
  }));
  double share = 0;
  EXPECT_TRUE(driver_->PumpUntil([&] { return (share = whiteShare(place)) > 0.5; })) << share;
  double level = 0;
  EXPECT_TRUE(LevelReaches(0.0, 0.005, &level)) << level;

  // Stopping takes it off the picture; the package without configuration then plays nothing.
  player_.StopAll();
  EXPECT_TRUE(driver_->PumpUntil([&] { return (share = whiteShare(place)) >= 0 && share < 0.5; })) << share;
  player_.Play(kCategoryAiranimation, broken, host_.Cover());
  EXPECT_EQ(player_.GetPackage().count, 0u);
  EXPECT_EQ(bounds().right, 0);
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

// Every key shows its own number in its corner: the pictures of the nine keys reach the screen, and
// no two corners look alike.
TEST_F(HotKeyBoardTest, EveryKeyShowsItsNumber) {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(boardDriver_->SettledScreenshot(board_.GetHWND(), &pixels, &width, &height));
  std::vector<std::vector<bool>> corners;
  for (int i = 0; i < CLiveEffectHotKeyWnd::kKeyCount; ++i) {
    SCOPED_TRACE(i);
    const RECT key = board_.GetKey(i)->GetButton()->GetPos();
    std::vector<bool> corner;
    int white = 0;
    for (int y = key.top + 5; y < key.top + 15; ++y)
      for (int x = key.left + 5; x < key.left + 11; ++x) {
        ASSERT_TRUE(x < width && y < height);
        const bool lit = (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == 0xFFFFFF;
        corner.push_back(lit);
        white += lit;
      }
    EXPECT_GT(white, 6);
    for (const auto& other : corners) EXPECT_NE(corner, other);
    corners.push_back(corner);
  }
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
    for (auto it = syms.rbegin(); it != syms.rend(); ++it)
      XTestFakeKeyEvent(d, XKeysymToKeycode(d, *it), False, CurrentTime);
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
