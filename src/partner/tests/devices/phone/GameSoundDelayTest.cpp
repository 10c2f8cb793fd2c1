// Game live's sound and delay switches with the real main window, engine and RTMP server, a phone
// pushing a picture and a 1000 Hz tone from its own network namespace: the tone reaches the guidance
// PK's recording only while the sound switch is on, and the delay switch's cache time reaches the
// server before a phone connects and serves that phone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "PhoneNetwork.h"
#include "capture/capture.h"
#include "devices/CBrameGameWnd.h"
#include "models/CPeripheralsManager.h"
#include "relaybay/relaybay.h"
#include "shell/CShowRecordTimer.h"
#include "test_audio_support.h"
#include "test_media_probe.h"

namespace {

using DuiLib::CUITestDriver;

constexpr double kTone = 1000.0;   // the pusher's tone
constexpr size_t kWindow = 4410;   // 100 ms at 44100 Hz: a whole number of the tone's cycles
constexpr double kHeard = 1000.0;  // the pushed tone's amplitude is about 4000
constexpr double kSilent = 100.0;
constexpr int kCacheNeverSet = 777;  // no value the application gives

// Amplitudes of the tone in consecutive 100 ms windows of interleaved 16-bit stereo (left channel).
std::vector<double> ToneWindows(const audiotest::StereoFrames& frames) {
  std::vector<double> out;
  for (size_t begin = 0; begin + kWindow <= frames.left.size(); begin += kWindow)
    out.push_back(audiotest::ToneAmplitude(frames.left, begin, kWindow, kTone));
  return out;
}

class GameSoundDelayTest : public MasterWndTest {
 protected:
  void BeforeCreate() override {
    // Landscape output, where game live belongs.
    std::ofstream(std::filesystem::path(Win32UserDataDir()) / "camera.json")
        << R"({"camera": {"width": 1280, "height": 720, "fps": 15}})";
    // The engine's sound goes to a file at a sound card's pace; an audio input is configured, so the
    // PK records sound.
    if (const char* driver = std::getenv("SDL_AUDIODRIVER")) driverBefore_ = driver;
    audiotest::UseDiskAudio(dir_ / "device.raw");
    cap::set_synthetic_audio_devices({L"Test Microphone"});
    SetCacheTime(kCacheNeverSet);
    BrameGameSettings game{};
    CSettings::GetInstance()->GetBrameGame(&game);
    game.hasAudio = 1;
    game.hasDelay = 0;
    CSettings::GetInstance()->SetBrameGame(&game);
    QrCodeSettings qr{};
    CSettings::GetInstance()->GetQrCode(&qr);
    qr.gameQrCodeMode = 0;
    CSettings::GetInstance()->SetQrCode(&qr);
  }
  void TearDown() override {
    game_.reset();
    MasterWndTest::TearDown();
    cap::set_synthetic_audio_devices({});
    unsetenv("SDL_DISKAUDIOFILE");
    if (driverBefore_.empty())
      unsetenv("SDL_AUDIODRIVER");
    else
      setenv("SDL_AUDIODRIVER", driverBefore_.c_str(), 1);
  }

  BrameGameSettings Stored() {
    BrameGameSettings game{};
    CSettings::GetInstance()->GetBrameGame(&game);
    return game;
  }
  // Enters game live; the port of the game server once it listens on the test address.
  int EnterGameLive() {
    CBrameGameWnd* game = window_->GetGameWnd();
    EXPECT_NE(game, nullptr);
    if (!game) return 0;
    EXPECT_TRUE(driver_->Click(L"GameOpt"));
    EXPECT_TRUE(driver_->PumpUntil([&] { return window_->IsGameLive() && IsWindowVisible(game->GetHWND()); }));
    game_ = std::make_unique<CUITestDriver>(&game->GetPaintManager());
    int port = 0;
    EXPECT_TRUE(driver_->PumpUntil([&] {
      port = static_cast<int>(window_->GetStreams()->GetRtmpServerPort());
      return port > 0 && Listens(kTestAddress, port);
    }));
    return port;
  }
  bool PhoneConnected() { return game_->IsVisible(L"lableBrameGameConnected"); }
  // The tone's largest amplitude in the newest `windows` 100 ms windows the engine's sound device
  // played; -1 before it played that much.
  double PlayedTone(size_t windows = 1) {
    std::ifstream in(dir_ / "device.raw", std::ios::binary | std::ios::ate);
    const std::streamoff frames = in ? static_cast<std::streamoff>(in.tellg()) / 4 : 0;
    const auto wanted = static_cast<std::streamoff>(kWindow * windows);
    if (frames < wanted) return -1;
    in.seekg((frames - wanted) * 4);
    std::vector<int16_t> pairs(static_cast<size_t>(wanted) * 2);
    if (!in.read(reinterpret_cast<char*>(pairs.data()), static_cast<std::streamsize>(pairs.size() * 2))) return -1;
    audiotest::StereoFrames played;
    for (size_t i = 0; i < pairs.size(); i += 2) played.left.push_back(pairs[i]);
    double loudest = 0;
    for (double amplitude : ToneWindows(played)) loudest = std::max(loudest, amplitude);
    return loudest;
  }
  // A guidance PK of three recorded seconds; the sound of its recording.
  audiotest::StereoFrames RecordPk() {
    const std::filesystem::path videos = std::filesystem::path(Win32UserDataDir()) / "Records" / "Videos";
    std::set<std::filesystem::path> before;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(videos, ignored)) before.insert(entry.path());
    PostMessageW(Hwnd(), UWM_GUIDANCE_PK_ON, 0, 0);
    EXPECT_TRUE(driver_->PumpUntil([&] { return window_->IsGuidancePk(); }));
    EXPECT_TRUE(window_->IsRecordingRunning());
    CUITestDriver timer(&window_->GetRecordTimer()->GetPaintManager());
    EXPECT_TRUE(driver_->PumpUntil(
        [&] { return timer.GetText(L"labelTimerShow").find(L"00:00:03") != std::wstring::npos; }, 60000));
    PostMessageW(Hwnd(), UWM_GUIDANCE_PK_OFF, 0, 0);
    EXPECT_TRUE(driver_->PumpUntil([&] { return !window_->IsGuidancePk(); }));
    std::string video;
    for (const auto& entry : std::filesystem::directory_iterator(videos, ignored))
      if (entry.path().extension() == ".flv" && !before.count(entry.path())) video = entry.path().string();
    EXPECT_FALSE(video.empty()) << "no new recording";
    const std::string raw = dir_ / "recorded.raw";
    EXPECT_TRUE(audiotest::RunFfmpeg({"-i", video, "-vn", "-ac", "2", "-ar", "44100", "-f", "s16le", raw})) << video;
    return audiotest::ReadS16Stereo(raw);
  }

  TempFolder dir_;
  std::string driverBefore_;
  std::unique_ptr<CUITestDriver> game_;
};

TEST_F(GameSoundDelayTest, ThePhonesToneIsInThePkRecordingOnlyWhileTheSoundSwitchIsOn) {
  ASSERT_FALSE(window_->GetAudioDeviceName().empty());
  const int port = EnterGameLive();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(game_->IsVisible(L"btnCloseBrameGameAudio"));  // the stored sound is on
  PhonePusher phone(kTestAddress, port, "red");
  ASSERT_TRUE(phone.Started());
  ASSERT_TRUE(driver_->PumpUntil([&] { return PhoneConnected(); }, 60000));

  // Sound on: once the engine plays the phone's tone, the PK's recording carries it.
  ASSERT_TRUE(driver_->PumpUntil([&] { return PlayedTone() > kHeard; }, 60000));
  {
    const std::vector<double> windows = ToneWindows(RecordPk());
    ASSERT_GE(windows.size(), 20u);
    size_t heard = 0;
    for (double amplitude : windows) heard += amplitude > kHeard;
    EXPECT_GE(heard, windows.size() / 2) << "of " << windows.size() << " windows";
  }

  // Sound off: stored, the device falls silent for a second while the phone still sends, and the next recording
  // holds sound without the tone.
  ASSERT_TRUE(game_->Click(L"btnCloseBrameGameAudio"));
  EXPECT_EQ(Stored().hasAudio, 0);
  EXPECT_TRUE(game_->IsVisible(L"btnOpenBrameGameAudio"));
  ASSERT_TRUE(driver_->PumpUntil(
      [&] {
        const double lastSecond = PlayedTone(10);
        return lastSecond >= 0 && lastSecond < kSilent;
      },
      60000));
  ASSERT_FALSE(phone.Ended());
  const std::vector<double> windows = ToneWindows(RecordPk());
  ASSERT_GE(windows.size(), 20u);
  for (size_t i = 0; i < windows.size(); ++i) EXPECT_LT(windows[i], kSilent) << "window " << i;
  EXPECT_TRUE(PhoneConnected());
}

TEST_F(GameSoundDelayTest, TheDelaySwitchReachesTheServerBeforeAPhoneConnectsAndServesThatPhone) {
  // The stored low-delay mode reaches the server as game live starts, before any phone.
  const int port = EnterGameLive();
  ASSERT_GT(port, 0);
  EXPECT_EQ(GetCacheTime(), CBrameGameWnd::kLowDelayCacheMs);
  EXPECT_EQ(GetServedCacheTime(), -1);
  {
    PhonePusher phone(kTestAddress, port, "red");
    ASSERT_TRUE(driver_->PumpUntil([&] { return PhoneConnected(); }, 60000));
    EXPECT_EQ(GetServedCacheTime(), CBrameGameWnd::kLowDelayCacheMs);
  }
  // The phone left (the window shows the QR picture again) and the server waits for the next: smooth
  // mode is stored and reaches the server at once; the phone that connects next is served with it.
  ASSERT_TRUE(driver_->PumpUntil(
      [&] {
        return game_->IsVisible(L"lableBrameGameQrCode") && GetServedCacheTime() == -1 && Listens(kTestAddress, port);
      },
      60000));
  ASSERT_TRUE(game_->Click(L"btnOpenBrameGameDelay"));
  EXPECT_EQ(Stored().hasDelay, 1);
  EXPECT_TRUE(game_->IsVisible(L"btnCloseBrameGameDelay"));
  EXPECT_EQ(GetCacheTime(), CBrameGameWnd::kSmoothCacheMs);
  PhonePusher again(kTestAddress, port, "blue");
  ASSERT_TRUE(driver_->PumpUntil([&] { return GetServedCacheTime() != -1; }, 60000));
  EXPECT_EQ(GetServedCacheTime(), CBrameGameWnd::kSmoothCacheMs);
  EXPECT_EQ(static_cast<int>(window_->GetStreams()->GetRtmpServerPort()), port);
}

}  // namespace
