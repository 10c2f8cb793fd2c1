/*
 * Plays small generated media files through the decoder, its slot manager and the shared PCM
 * player, then checks what they report and what reached the output. The files are made with ffmpeg
 * once for the suite, and each fixture test sends the player's output to a raw file in a folder of
 * its own. Two tests measure the tones in that file, which they read only after the decoders have
 * stopped and the player is released. Manager and player are singletons, so the fixture empties
 * every slot and drops the player between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>

#include "core/audio/CAudioDecoder.h"
#include "core/audio/CAudioDecoderManager.h"
#include "core/audio/CPcmAudioPlayer.h"
#include "core/audio/CSoundCollector.h"
#include "test_audio_support.h"

using namespace audiotest;

namespace {

// The generated sine is at 1/8 of full scale, and the tool's mono-to-stereo step lowers each side
// by 1/sqrt(2).
const double kToneLevel = 32767.0 / 8 / std::sqrt(2.0);
constexpr int64_t kLongSeconds = 3000;  // 50 minutes: past 2^31 microseconds

// Files made once for the whole suite.
struct MediaFiles {
  TempFolder dir;
  std::string tone440Wav, tone1000Mp3, longWav, videoAndAudio, broken;
  // Stays false unless every ffmpeg run succeeds; SetUp refuses to run a test without it.
  bool ok = false;
  MediaFiles() {
    tone440Wav = dir / "tone440.wav";
    tone1000Mp3 = dir / "tone1000.mp3";
    longWav = dir / "long.wav";
    videoAndAudio = dir / "clip.mkv";
    broken = dir / "broken.mp3";
    // The chain stops at the first tool run that fails. The long file stays small in spite of its
    // length: 3000 s at 2000 one-byte samples per second is about 6 MB.
    ok = MakeTone(tone440Wav, 440, 1.0) && MakeTone(tone1000Mp3, 1000, 1.0) &&
         RunFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=2000:cl=mono", "-t", std::to_string(kLongSeconds), "-c:a",
                    "pcm_u8", longWav}) &&
         RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100", "-t", "1", "-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
                    videoAndAudio});
    // Noise from a fixed seed, so every run tests the same 20000 bytes. The cast keeps the low
    // byte of each random number.
    std::ofstream out(broken, std::ios::binary);
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) out.put(static_cast<char>(random()));
  }
};

MediaFiles* g_files = nullptr;

class AudioDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The null check keeps the files when the suite is set up again in the same process, as with a
    // repeated run.
    if (!g_files) g_files = new MediaFiles();
  }
  void SetUp() override {
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(g_files->ok) << "ffmpeg could not make the test files";
    // A player left from before is dropped first, so that the next GetInstance starts after the
    // output has been redirected.
    CPcmAudioPlayer::ReleaseInstance();
    m_output = m_dir / "out.raw";
    UseDiskAudio(m_output);
  }
  void TearDown() override {
    auto* manager = CAudioDecoderManager::GetInstance();
    // Some tests leave decoders behind, even playing ones, and others expect numbering to start at
    // slot 0. Destroying an empty slot does nothing, so all can be visited. The decoders go before
    // the player whose channels they use.
    for (int slot = 0; slot < CAudioDecoderManager::kSlotCount; ++slot) manager->DestroyDecoder(slot);
    CPcmAudioPlayer::ReleaseInstance();
  }

  TempFolder m_dir;
  std::string m_output;
};

}  // namespace

// The engine's music and effect slots: a WAV tone as music at 50 % (64 of 128) and an MP3 tone as
// the effect at full level, mixed in the device output at those levels for a second each.
TEST_F(AudioDecoderTest, MusicAndEffectMixAtTheirVolumes) {
  auto* manager = CAudioDecoderManager::GetInstance();
  const int music = manager->CreateDecoder();
  const int effect = manager->CreateDecoder();
  ASSERT_EQ(music, 0);
  ASSERT_EQ(effect, 1);
  manager->SetVolume(50 * 128 / 100, music);
  manager->SetVolume(128, effect);
  ASSERT_TRUE(manager->Play(g_files->tone440Wav.c_str(), music));
  ASSERT_TRUE(manager->Play(g_files->tone1000Mp3.c_str(), effect));
  // State 2 is reported by a decoder that is not playing: at its end, after Stop, after a failed
  // open or before its first file. State 1 means playing and 3 paused.
  ASSERT_TRUE(WaitFor([&] { return manager->GetState(music) == 2 && manager->GetState(effect) == 2; }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // what waits in the channels plays out
  manager->DestroyDecoder(music);
  manager->DestroyDecoder(effect);
  // Released before the file is read, so that the player is no longer writing to it.
  CPcmAudioPlayer::ReleaseInstance();

  const StereoFrames out = ReadS16Stereo(m_output);
  // About 2896 (32767 / 8 / 1.414). The music is therefore expected near 1448 and the effect near
  // 2896.
  const double full = kToneLevel;
  // 50 ms windows hold whole cycles of both tones, so each is measured without the other.
  constexpr size_t kWindow = 2205;
  // These count only windows filled by a tone at its level. 2205 frames are 50 ms at 44100 Hz,
  // which is 22 cycles of 440 Hz and 50 cycles of 1000 Hz.
  int music440 = 0, effect1000 = 0;
  for (size_t at = 0; at + kWindow <= out.left.size(); at += kWindow) {
    const double a440 = ToneAmplitude(out.left, at, kWindow, 440);
    const double a1000 = ToneAmplitude(out.right, at, kWindow, 1000);
    if (std::fabs(a440 - full * 64 / 128) < full * 0.06) ++music440;
    if (std::fabs(a1000 - full) < full * 0.1) ++effect1000;
    // The upper limits hold for every window, silent and partial ones included: about 1535 for the
    // music and 3186 for the effect. A tone played too loud fails here even if enough other
    // windows match.
    EXPECT_LT(a440, full * 64 / 128 * 1.06);
    EXPECT_LT(a1000, full * 1.1);
  }
  // One second is 20 windows; the partial windows at either end of each tone do not count, and the
  // last partial block of each file stays in its channel.
  EXPECT_GE(music440, 17);
  EXPECT_LE(music440, 20);
  EXPECT_GE(effect1000, 16);
  EXPECT_LE(effect1000, 20);
}

// Duration and seek in microseconds, position in milliseconds, past 2^31 microseconds.
TEST_F(AudioDecoderTest, LongFileSeeksWith64BitTargets) {
  auto* manager = CAudioDecoderManager::GetInstance();
  const int slot = manager->CreateDecoder();
  ASSERT_TRUE(manager->Play(g_files->longWav.c_str(), slot));
  // 3000 s is 3,000,000,000 microseconds, above the 32-bit signed limit of 2,147,483,647. The
  // constant is an int64_t, so the product is computed in 64 bits.
  EXPECT_EQ(manager->GetDuration(slot), kLongSeconds * 1000000);
  EXPECT_EQ(GetMediaDuration(g_files->longWav.c_str()), kLongSeconds * 1000000);
  // The 64-bit factor keeps 2700 * 1000000 from overflowing an int.
  const int64_t target = 45 * 60 * int64_t{1000000};  // 45 minutes
  manager->Seek(target, slot);
  ASSERT_TRUE(WaitFor([&] { return manager->GetPosition(slot) >= target / 1000; }, 5000)) << manager->GetPosition(slot);
  // The target is 2,700,000 ms, so the seek must land less than 5 s past it. A position in
  // microseconds would fail here.
  EXPECT_LT(manager->GetPosition(slot), target / 1000 + 5000);
  EXPECT_EQ(manager->GetState(slot), 1);
}

TEST_F(AudioDecoderTest, PositionStaysInMillisecondsToTheEnd) {
  CAudioDecoder decoder;
  ASSERT_TRUE(decoder.Open(g_files->tone440Wav.c_str()));
  EXPECT_EQ(decoder.GetDuration(), 1000000);
  ASSERT_TRUE(WaitFor([&] { return decoder.GetPosition() > 0; }, 3000));
  EXPECT_LE(decoder.GetPosition(), 1000);
  ASSERT_TRUE(WaitFor([&] { return decoder.GetState() == 2; }, 5000));
  // Duration is in microseconds and position in milliseconds: 1000000 / 1000 = 1000.
  EXPECT_EQ(decoder.GetPosition(), decoder.GetDuration() / 1000);
  decoder.Stop();
  // Stop leaves the final position in place instead of resetting it to 0.
  EXPECT_EQ(decoder.GetPosition(), 1000);
}

TEST_F(AudioDecoderTest, FilesThatCannotPlayFailAndFreeTheirChannel) {
  DebugCapture debug;
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {g_files->dir / "missing.mp3", "*** avformat_open_input error 1001 \n"},
      {g_files->broken, nullptr},
      {"http://127.0.0.1:9/x.mp3", "*** avformat_open_input error 1001 \n"},  // local files only
      {"concat:" + g_files->tone440Wav, "*** avformat_open_input error 1001 \n"},
      {"", "*** avformat_open_input error 1001 \n"},
  };
  for (const Case& c : cases) {
    CAudioDecoder decoder;
    EXPECT_FALSE(decoder.Open(c.path.c_str())) << c.path;
    EXPECT_EQ(decoder.GetState(), 2) << c.path;
    EXPECT_EQ(decoder.GetDuration(), 0) << c.path;
    if (c.message) {
      EXPECT_TRUE(debug.Has(c.message)) << c.path;
    }
    EXPECT_EQ(GetMediaDuration(c.path.c_str()), 0) << c.path;
  }
  CAudioDecoder decoder;
  EXPECT_FALSE(decoder.Open(nullptr));
  // Every failed open gave its channel back: all eight are free.
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  // Channels are handed out from the lowest free number, so one still held would be skipped and
  // break the sequence. The last decoder is still alive here, which shows that Open itself returns
  // the channel, not the destructor.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(player->AllocChannel(), i);
  for (int i = 0; i < 8; ++i) player->FreeChannel(i);
}

TEST_F(AudioDecoderTest, NoFreeChannelIsReported) {
  DebugCapture debug;
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  // The test takes all eight channels itself, so the open fails for want of a channel although the
  // file is good.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(player->AllocChannel(), i);
  CAudioDecoder decoder;
  EXPECT_FALSE(decoder.Open(g_files->tone440Wav.c_str()));
  EXPECT_TRUE(debug.Has("*** get TrackIndex fail \n"));
  EXPECT_EQ(decoder.GetState(), 2);
  for (int i = 0; i < 8; ++i) player->FreeChannel(i);
}

TEST_F(AudioDecoderTest, StopAndDestroyJoinEveryThread) {
  // Created before counting, so that threads belonging to the player are part of the baseline.
  CPcmAudioPlayer::GetInstance();
  const int baseline = ThreadCount();
  auto* manager = CAudioDecoderManager::GetInstance();
  const int a = manager->CreateDecoder();
  const int b = manager->CreateDecoder();
  ASSERT_TRUE(manager->Play(g_files->longWav.c_str(), a));
  ASSERT_TRUE(manager->Play(g_files->videoAndAudio.c_str(), b));
  // Each playing decoder adds two threads, so two of them add four.
  EXPECT_EQ(ThreadCount(), baseline + 4);
  manager->Stop(a);
  EXPECT_EQ(ThreadCount(), baseline + 2);
  EXPECT_EQ(manager->GetState(a), 2);
  manager->DestroyDecoder(b);  // while playing
  EXPECT_EQ(ThreadCount(), baseline);
  // A decoder that reached the end by itself is joined by Stop as well.
  ASSERT_TRUE(manager->Play(g_files->tone440Wav.c_str(), a));
  ASSERT_TRUE(WaitFor([&] { return manager->GetState(a) == 2; }, 5000));
  manager->Stop(a);
  EXPECT_EQ(ThreadCount(), baseline);
  // Opening again stops what plays first.
  ASSERT_TRUE(manager->Play(g_files->longWav.c_str(), a));
  ASSERT_TRUE(manager->Play(g_files->longWav.c_str(), a));
  // Two more threads, not four: the second Play joined the first one's threads. This decoder is
  // left playing for TearDown to destroy.
  EXPECT_EQ(ThreadCount(), baseline + 2);
}

TEST_F(AudioDecoderTest, FileWithVideoPlaysItsAudio) {
  CAudioDecoder decoder;
  decoder.SetVolume(128);
  ASSERT_TRUE(decoder.Open(g_files->videoAndAudio.c_str()));
  ASSERT_TRUE(WaitFor([&] { return decoder.GetState() == 2; }, 5000));
  EXPECT_EQ(decoder.GetPosition(), decoder.GetDuration() / 1000);
  // The decoder reaches its end before the channel has played out. 1300 ms covers the whole
  // one-second clip before Stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  decoder.Stop();
  CPcmAudioPlayer::ReleaseInstance();
  const StereoFrames out = ReadS16Stereo(m_output);
  int windows = 0;
  for (size_t at = 0; at + 2205 <= out.left.size(); at += 2205)
    if (ToneAmplitude(out.left, at, 2205, 440) > kToneLevel * 0.95) ++windows;
  // One second holds 20 windows; up to three may be lost to partial windows and to a last block
  // that stays in the channel.
  EXPECT_GE(windows, 17);
}

TEST_F(AudioDecoderTest, PauseHoldsThePositionAndResumeContinues) {
  CAudioDecoder decoder;
  // Pausing without a file still sets state 3. Resume takes it back before the open, so that the
  // file starts playing.
  decoder.Pause();  // nothing plays yet
  EXPECT_EQ(decoder.GetState(), 3);
  decoder.Resume();
  ASSERT_TRUE(decoder.Open(g_files->longWav.c_str()));
  ASSERT_TRUE(WaitFor([&] { return decoder.GetPosition() > 0; }, 3000));
  decoder.Pause();
  EXPECT_EQ(decoder.GetState(), 3);
  // Gives a block already being handled time to finish, so that the position read next is the
  // final one.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int64_t held = decoder.GetPosition();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(decoder.GetPosition(), held);
  decoder.Resume();
  EXPECT_EQ(decoder.GetState(), 1);
  // Resuming feeds again once the channel has room: the position moves on.
  ASSERT_TRUE(WaitFor([&] { return decoder.GetPosition() > held; }, 3000));
}

TEST_F(AudioDecoderTest, ManagerBadSlotsAndSlotReuse) {
  auto* manager = CAudioDecoderManager::GetInstance();
  // One number below the range, one just past it, and one valid slot that is empty. All three must
  // behave alike.
  for (int bad : {-1, 8, 3}) {
    EXPECT_EQ(manager->GetDuration(bad), -1);
    EXPECT_EQ(manager->GetPosition(bad), -1);
    EXPECT_EQ(manager->GetState(bad), 2);
    EXPECT_FALSE(manager->HasDecoder(bad));
    EXPECT_FALSE(manager->Play(g_files->tone440Wav.c_str(), bad));  // makes no decoder
    manager->Stop(bad);
    manager->Pause(bad);
    manager->Resume(bad);
    manager->Seek(5, bad);
    manager->SetVolume(5, bad);
    manager->DestroyDecoder(bad);
    EXPECT_FALSE(manager->HasDecoder(bad));
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(manager->CreateDecoder(), i);
  EXPECT_EQ(manager->CreateDecoder(), -1);
  manager->DestroyDecoder(0);
  // The lowest free slot is used again, even though the manager was full a moment before.
  EXPECT_EQ(manager->CreateDecoder(), 0);
  // A slot with an idle decoder reports duration 0, while an empty slot reports -1.
  EXPECT_EQ(manager->GetDuration(0), 0);
  EXPECT_EQ(manager->GetState(0), 2);
}

TEST_F(AudioDecoderTest, MediaDurationOfGeneratedFiles) {
  // MP3 stores whole frames plus encoder padding, so its length is only near one second; 60 ms
  // either way is accepted. The WAV length is exact.
  EXPECT_NEAR(static_cast<double>(GetMediaDuration(g_files->tone1000Mp3.c_str())), 1000000.0, 60000.0);
  EXPECT_EQ(GetMediaDuration(g_files->tone440Wav.c_str()), 1000000);
  EXPECT_EQ(GetMediaDuration(nullptr), 0);
}

TEST(SoundCollector, KeepsSettingsAndNeverRuns) {
  // Declared outside the inner block so that it still captures what the collector prints while
  // being destroyed.
  DebugCapture debug;
  {
    CSoundCollector collector;
    EXPECT_FALSE(collector.IsRunning());
    EXPECT_EQ(collector.SampleRate(), 44100);
    EXPECT_EQ(collector.SamplesPerBlock(), 1024);
    EXPECT_EQ(collector.ThirdSetting(), 3);
    EXPECT_EQ(collector.FirstSetting(), 0);
    collector.SetParams(2, 16);
    EXPECT_EQ(collector.FirstSetting(), 2);
    EXPECT_EQ(collector.SecondSetting(), 16);
    EXPECT_EQ(collector.SetSampleRate(48000), 48000);
    EXPECT_EQ(collector.SampleRate(), 48000);
    EXPECT_FALSE(collector.IsRunning());
  }
  const auto lines = debug.Lines();
  // Exactly two lines: construction and the setters print nothing. Asserted first because the
  // lines are indexed next.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "==Destruct CAudioDecoder==start\r\n");
  EXPECT_EQ(lines[1], "==Destruct CAudioDecoder==end\r\n");
}
