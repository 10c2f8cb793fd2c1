#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <SDL2/SDL_audio.h>

#include "core/audio/CPcmAudioPlayer.h"
#include "test_audio_support.h"

using namespace audiotest;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 1024;

class PcmAudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CPcmAudioPlayer::ReleaseInstance();
    m_output = m_dir / "out.raw";
    UseDiskAudio(m_output);
  }
  void TearDown() override { CPcmAudioPlayer::ReleaseInstance(); }

  // Pushes n device-format frames of one constant value.
  static bool PushConstant(CPcmAudioPlayer* player, int channel, int16_t value, int n) {
    std::vector<int16_t> samples(static_cast<size_t>(n) * 2, value);
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(samples.data())};
    return player->PushSamples(channel, planes, n, AV_SAMPLE_FMT_S16, AV_CH_LAYOUT_STEREO, kRate);
  }
  static size_t CountValue(const std::vector<int16_t>& s, int16_t value) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), value));
  }
  static void WaitMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  TempFolder m_dir;
  std::string m_output;
};

}  // namespace

TEST_F(PcmAudioPlayerTest, EightChannelsThenRefusal) {
  DebugCapture debug;
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  ASSERT_TRUE(player->IsOpened());
  EXPECT_TRUE(debug.Has("Opened audio device successfully!  \n"));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(player->AllocChannel(), i);
  EXPECT_EQ(player->AllocChannel(), -1);  // the ninth
  player->FreeChannel(3);
  EXPECT_EQ(player->AllocChannel(), 3);
  EXPECT_TRUE(player->HasSpace(3));

  // Bad indexes do nothing.
  for (int bad : {-1, 8, 1000}) {
    EXPECT_FALSE(player->HasSpace(bad));
    EXPECT_FALSE(PushConstant(player, bad, 1, 16));
    player->FreeChannel(bad);
    player->SetVolume(bad, 5);
  }
  player->FreeChannel(5);
  EXPECT_FALSE(player->HasSpace(5));
  EXPECT_FALSE(PushConstant(player, 5, 1, 16));  // an unused channel refuses samples
}

TEST_F(PcmAudioPlayerTest, FifoHoldsTwoSecondsAndDropsWhatDoesNotFit) {
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  ASSERT_TRUE(player->IsOpened());
  const int ch = player->AllocChannel();
  player->SetVolume(ch, 0);
  // 1.5 s fits, leaving less than a second of room; another 1.5 s does not fit whole.
  EXPECT_TRUE(PushConstant(player, ch, 100, kRate * 3 / 2));
  EXPECT_FALSE(player->HasSpace(ch));
  EXPECT_FALSE(PushConstant(player, ch, 100, kRate * 3 / 2));
  player->FreeChannel(ch);
}

TEST_F(PcmAudioPlayerTest, ChannelsMixToClippedSumAtTheirVolumes) {
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  ASSERT_TRUE(player->IsOpened());
  const int a = player->AllocChannel();
  const int b = player->AllocChannel();
  // Two full-level channels carrying the same signal: the sum clips at 32767. The device lock
  // keeps the callback out until both are queued.
  SDL_LockAudio();
  const bool pushedA = PushConstant(player, a, 20000, kRate);
  const bool pushedB = PushConstant(player, b, 20000, kRate);
  SDL_UnlockAudio();
  ASSERT_TRUE(pushedA && pushedB);
  WaitMs(1400);
  // Half volume: 20000 * 64 / 128.
  player->SetVolume(a, 64);
  ASSERT_TRUE(PushConstant(player, a, 20000, kRate));
  WaitMs(1400);
  player->FreeChannel(a);
  player->FreeChannel(b);
  CPcmAudioPlayer::ReleaseInstance();

  const StereoFrames out = ReadS16Stereo(m_output);
  // Whole blocks are mixed; the last partial block stays queued (68 frames of each second).
  const size_t mixed = (kRate / kBlock) * kBlock;
  const size_t clipped = CountValue(out.left, 32767);
  EXPECT_EQ(clipped, mixed);
  EXPECT_EQ(CountValue(out.left, 20000), 0u);
  EXPECT_GE(CountValue(out.left, 10000) + kBlock, mixed);
  EXPECT_LE(CountValue(out.left, 10000), mixed + kBlock);
  EXPECT_EQ(CountValue(out.right, 10000), CountValue(out.left, 10000));
}

// A volume outside 0 to 128 is held to the scale: above it a channel mixes at full level, never
// louder than its signal; below it the channel is silent, not inverted.
TEST_F(PcmAudioPlayerTest, VolumesOutsideTheScaleAreHeldToIt) {
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  ASSERT_TRUE(player->IsOpened());
  const int marker = player->AllocChannel();  // full level: marks the mixed blocks
  const int loud = player->AllocChannel();
  const int negative = player->AllocChannel();
  player->SetVolume(loud, 300);
  player->SetVolume(negative, -128);
  constexpr int kFrames = 4 * kBlock;
  SDL_LockAudio();
  const bool pushed = PushConstant(player, marker, 1000, kFrames) && PushConstant(player, loud, 10000, kFrames) &&
                      PushConstant(player, negative, 3000, kFrames);
  SDL_UnlockAudio();
  ASSERT_TRUE(pushed);
  auto mixed = [&] {
    const StereoFrames out = ReadS16Stereo(m_output);
    return static_cast<size_t>(std::count_if(out.left.begin(), out.left.end(), [](int16_t v) { return v != 0; }));
  };
  ASSERT_TRUE(WaitFor([&] { return mixed() >= static_cast<size_t>(kFrames); }, 10000));
  CPcmAudioPlayer::ReleaseInstance();

  const StereoFrames out = ReadS16Stereo(m_output);
  EXPECT_EQ(CountValue(out.left, 1000 + 10000), static_cast<size_t>(kFrames));
  EXPECT_EQ(mixed(), static_cast<size_t>(kFrames));
}

TEST_F(PcmAudioPlayerTest, FreeChannelSilencesAtOnceAndResetsVolume) {
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  ASSERT_TRUE(player->IsOpened());
  const int ch = player->AllocChannel();
  player->SetVolume(ch, 64);
  ASSERT_TRUE(PushConstant(player, ch, 20000, kRate));
  WaitMs(200);
  player->FreeChannel(ch);
  WaitMs(100);
  ASSERT_EQ(player->AllocChannel(), ch);
  ASSERT_TRUE(PushConstant(player, ch, 12000, 4 * kBlock));  // the new owner plays at full level
  WaitMs(300);
  player->FreeChannel(ch);
  CPcmAudioPlayer::ReleaseInstance();

  const StereoFrames out = ReadS16Stereo(m_output);
  const size_t halfLevel = CountValue(out.left, 10000);
  EXPECT_GT(halfLevel, 0u);
  EXPECT_LT(halfLevel, static_cast<size_t>(kRate) / 2);  // cut short, not played out
  EXPECT_EQ(CountValue(out.left, 12000), static_cast<size_t>(4 * kBlock));
}

// Mono float at 22050 Hz, pushed in 1024-sample pieces as a decoder does, comes out as a
// continuous stereo 44100 Hz tone of twice the sample count: no gap or jump at piece boundaries.
TEST_F(PcmAudioPlayerTest, ResamplesPiecesIntoOneContinuousSignal) {
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  ASSERT_TRUE(player->IsOpened());
  const int ch = player->AllocChannel();
  constexpr int kInRate = 22050;
  constexpr double kFrequency = 441.0;
  constexpr double kLevel = 0.5;
  std::vector<float> mono(kInRate);
  for (int i = 0; i < kInRate; ++i)
    mono[i] = static_cast<float>(kLevel * std::sin(2 * M_PI * kFrequency * i / kInRate));
  for (int at = 0; at < kInRate; at += kBlock) {
    const int n = std::min(kBlock, kInRate - at);
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(mono.data() + at)};
    ASSERT_TRUE(player->PushSamples(ch, planes, n, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_MONO, kInRate));
  }
  WaitMs(1400);
  player->FreeChannel(ch);
  CPcmAudioPlayer::ReleaseInstance();

  const StereoFrames out = ReadS16Stereo(m_output);
  size_t first = 0;
  while (first < out.left.size() && out.left[first] == 0 && out.left[first + 1] == 0) ++first;
  size_t last = out.left.size();
  while (last > first && out.left[last - 1] == 0) --last;
  const size_t length = last - first;
  // About 2 x 22050 frames, less the partial last block and the resampler's delay.
  EXPECT_GT(length, static_cast<size_t>(2 * kInRate - 2 * kBlock));
  EXPECT_LE(length, static_cast<size_t>(2 * kInRate));
  // A sine of this level and frequency moves at most amplitude * 2 * pi * f / rate per frame.
  double amplitude = 0;
  for (size_t i = first; i < last; ++i) amplitude = std::max(amplitude, std::fabs(double(out.left[i])));
  const double maxStep = amplitude * 2 * M_PI * kFrequency / kRate * 1.2 + 2;
  size_t jumps = 0;
  for (size_t i = first + 64; i + 64 < last; ++i)
    if (std::fabs(double(out.left[i + 1]) - out.left[i]) > maxStep) ++jumps;
  EXPECT_EQ(jumps, 0u);
  EXPECT_GT(amplitude, 0.3 * 32767);
}

TEST(PcmAudioPlayerClosed, NoDeviceRefusesEveryChannel) {
  CPcmAudioPlayer::ReleaseInstance();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  DebugCapture debug;
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  EXPECT_FALSE(player->IsOpened());
  EXPECT_TRUE(debug.Has("Could not initialize SDL") || debug.Has("Failed to open audio device! \n"));
  EXPECT_EQ(player->AllocChannel(), -1);
  EXPECT_FALSE(player->HasSpace(0));
  const int16_t samples[4] = {};
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(samples)};
  EXPECT_FALSE(player->PushSamples(0, planes, 2, AV_SAMPLE_FMT_S16, AV_CH_LAYOUT_STEREO, 44100));
  player->FreeChannel(0);
  player->SetVolume(0, 10);
  CPcmAudioPlayer::ReleaseInstance();
  unsetenv("SDL_AUDIODRIVER");
}
