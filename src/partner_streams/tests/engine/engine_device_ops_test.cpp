// The engine's audio, recording, snapshot and device operations on a live engine: snapshots and
// recordings of the running output (read back with the picture decoder and the ffprobe and ffmpeg
// tools), music and sound effects through the decoders, audio-device changes reaching the main
// window, the camera and audio-input lists and camera properties of the capture library, and the
// answers each operation gives when the object behind it is missing.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capture/capture.h"
#include "core/audio/CAudioDecoderManager.h"
#include "coreaudio/mmdevice.h"
#include "dshow/strmif.h"
#include "edition.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "protocol/WindowMessages.h"
#include "test_audio_support.h"
#include "test_media_probe.h"
#include "tests/engine/engine_camera_support.h"
#include "tests/test_preview_support.h"

using namespace preview_test;
using mediatest::FrameAt;
using mediatest::Number;
using mediatest::Probe;
using picture_test::Bgr;

namespace {

const wchar_t kChannel[] = L"SHM_PARTNER_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);
constexpr int kOutW = 540, kOutH = 960;
constexpr int kToneHz = 440;

// The quadrants of the picture in the layout (0x00RRGGBB).
constexpr uint32_t kTopLeft = 0xD02020, kTopRight = 0x20C020, kBottomLeft = 0x2020D0, kBottomRight = 0xD0D020;
uint32_t Quadrant(int x, int y, int w, int h) {
  if (y < h / 2) return x < w / 2 ? kTopLeft : kTopRight;
  return x < w / 2 ? kBottomLeft : kBottomRight;
}

// Checks the four quadrants of a top-down picture of w x h; pixel(x, y) gives 0x00RRGGBB.
void ExpectQuadrants(int w, int h, const std::function<uint32_t(int, int)>& pixel, int tolerance) {
  for (int qy : {1, 3}) {
    for (int qx : {1, 3}) {
      const int x = w * qx / 4, y = h * qy / 4;
      EXPECT_TRUE(Near(pixel(x, y), Quadrant(x, y, w, h), tolerance))
          << x << "," << y << " " << std::hex << pixel(x, y);
    }
  }
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string Text(const std::map<std::string, std::string>& values, const std::string& key) {
  const auto it = values.find(key);
  return it == values.end() ? "" : it->second;
}

// Messages of id waiting for hwnd on this (its owner's) thread: their wParam and lParam.
std::vector<std::pair<WPARAM, LPARAM>> TakeMessages(HWND hwnd, UINT id) {
  std::vector<std::pair<WPARAM, LPARAM>> out;
  MSG msg;
  while (PeekMessageW(&msg, hwnd, id, id, PM_REMOVE) > 0) out.emplace_back(msg.wParam, msg.lParam);
  return out;
}

bool WaitLong(const std::function<bool()>& done) { return audiotest::WaitFor(done, 60000); }

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the audio device plays: SDL's disk driver writes it to this file, from the start again each
// time the player opens the device. Every test of the program uses the same file: SDL keeps the
// first driver it starts.
const std::string& DeviceOutput() {
  static TempFolder sdl;
  static const std::string file = sdl / "device.raw";
  return file;
}

class EngineDeviceOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL's audio goes to a file, at the pace of a real device; the AR gift folder into the temporary
    // folder.
    audiotest::UseDiskAudio(DeviceOutput());
    setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
    windows_ = std::make_unique<PreviewWindows>(270, 480);
    ASSERT_NE(Win32GetXWindow(windows_->preview()), 0u) << "no X display (run under xvfb-run)";
  }
  void TearDown() override {
    CSorvelStreamsFactory::Destroy(engine_);
    windows_.reset();
  }

  void Create() {
    engine_ = CSorvelStreamsFactory::Create(windows_->main(), windows_->preview());
    ASSERT_NE(engine_, nullptr);
  }

  // The engine composing the quadrant picture over the whole output, with its first frame written.
  void CreateRunning() {
    ASSERT_NO_FATAL_FAILURE(Create());
    const std::wstring picture = Utf8ToWide(dir_ / "quadrants.png");
    ASSERT_TRUE(picture_test::WritePicture(picture, 54, 96, 24, [](int x, int y) {
      const uint32_t c = Quadrant(x, y, 54, 96);
      return Bgr{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
    }));
    engine_->SetLayoutMode(LAYOUT_FULL);
    ASSERT_TRUE(engine_->OpenImage(picture.c_str()));
    engine_->StartOutputThread();
    ASSERT_TRUE(WaitLong([&] { return engine_->HasFirstFrame(); }));
    // The picture is in the output once a snapshot shows it.
    const std::wstring probe = Utf8ToWide(dir_ / "probe.bmp");
    ASSERT_TRUE(WaitLong([&] {
      CImage image;
      if (!engine_->SaveSnapshot(probe.c_str(), kOutW, kOutH) || FAILED(image.Load(probe.c_str()))) return false;
      return Near(PixelOf(image, kOutW / 4, kOutH / 4), kTopLeft, 12) &&
             Near(PixelOf(image, kOutW * 3 / 4, kOutH * 3 / 4), kBottomRight, 12);
    }));
  }

  static uint32_t PixelOf(CImage& image, int x, int y) {
    const auto* p = static_cast<const uint8_t*>(image.GetPixelAddress(x, y));
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }

  // The recorded frame at seconds handed to check as 0x00RRGGBB at (x, y) from the top.
  void ExpectRecordedFrame(const std::string& file, double seconds,
                           const std::function<void(const std::function<uint32_t(int, int)>&)>& check) {
    SCOPED_TRACE("frame at " + std::to_string(seconds) + " s");
    const std::vector<uint8_t> frame = FrameAt(dir_, file, seconds);
    ASSERT_EQ(frame.size(), size_t{kOutW} * kOutH * 3);
    check([&](int x, int y) {
      const uint8_t* p = &frame[(size_t{unsigned(y)} * kOutW + x) * 3];
      return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    });
  }
  void ExpectRecordedOutput(const std::string& file, double seconds) {
    ExpectRecordedFrame(file, seconds, [](const std::function<uint32_t(int, int)>& pixel) {
      ExpectQuadrants(kOutW, kOutH, pixel, 24);
    });
  }

  // A finished recording at the output's size and frame rate whose sound is the music at full level;
  // its frames near the start and the end go to expectFrame. It lasts from about the pause before the
  // stop to about the time from the start's call until the stop returned (a busy machine stretches
  // both).
  void ExpectRecordingWithMusic(const std::string& file, double paused, double ran,
                                const std::function<void(const std::string&, double)>& expectFrame) {
    const auto video = Probe(file, "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "v:0");
    EXPECT_EQ(Text(video, "codec_name"), "h264");
    EXPECT_EQ(Number(video, "width"), kOutW);
    EXPECT_EQ(Number(video, "height"), kOutH);
    EXPECT_EQ(Text(video, "r_frame_rate"), std::to_string(engine_->GetOutputFps()) + "/1");
    const double duration = Number(Probe(file, "format=duration", nullptr), "duration");
    EXPECT_GE(duration, paused - 0.4);
    EXPECT_LE(duration, ran + 0.4);
    EXPECT_NEAR(Number(video, "nb_read_frames"), duration * engine_->GetOutputFps(), 3.0);
    expectFrame(file, 0.3);
    expectFrame(file, duration - 0.5);

    // The sound is the music at full level (ffmpeg's sine has an amplitude of 1/8 of full scale).
    EXPECT_EQ(Text(Probe(file, "stream=codec_name", "a:0"), "codec_name"), "aac");
    const std::string pcm = dir_ / "sound.raw";
    ASSERT_TRUE(audiotest::RunFfmpeg({"-i", file, "-vn", "-ac", "2", "-ar", "44100", "-f", "s16le", pcm}));
    const auto sound = audiotest::ReadS16Stereo(pcm);
    ASSERT_GT(sound.left.size(), 44100u);
    const double tone = audiotest::ToneAmplitude(sound.left, 22050, 22050, kToneHz);
    EXPECT_NEAR(tone, 32768.0 / 8, 32768.0 / 8 * 0.3);
    EXPECT_LT(audiotest::ToneAmplitude(sound.left, 22050, 22050, 1000.0), tone * 0.05);
  }

  // Music at full volume, playing long enough for a recording.
  void PlayMusic() {
    const std::string music = dir_ / "music.wav";
    ASSERT_TRUE(audiotest::MakeTone(music, kToneHz, 6.0));
    engine_->SetMusicVolume(100);
    ASSERT_TRUE(engine_->PlayMusic(music.c_str()));
    EXPECT_TRUE(engine_->IsMusicPlaying());
    // Let the player's queue fill, so the mix holds the music from the first block on.
    std::this_thread::sleep_for(200ms);
  }

  TempFolder dir_;
  std::unique_ptr<PreviewWindows> windows_;
  ISorvelStreams* engine_ = nullptr;
};

TEST_F(EngineDeviceOps, SnapshotsOfTheOutputAreFilesOfTheAskedSizeAndFormat) {
  ASSERT_NO_FATAL_FAILURE(CreateRunning());
  const struct {
    const char* name;
    unsigned width, height;
    int tolerance;
  } cases[] = {{"full.png", kOutW, kOutH, 12}, {"half.jpg", kOutW / 2, kOutH / 2, 20}, {"small.bmp", 108, 192, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ / c.name;
    ASSERT_TRUE(engine_->SaveSnapshot(Utf8ToWide(path).c_str(), c.width, c.height));
    CImage image;
    ASSERT_TRUE(SUCCEEDED(image.Load(path.c_str())));
    EXPECT_EQ(image.GetWidth(), int(c.width));
    EXPECT_EQ(image.GetHeight(), int(c.height));
    ExpectQuadrants(
        c.width, c.height, [&](int x, int y) { return PixelOf(image, x, y); }, c.tolerance);
  }
  // The format follows the extension.
  std::ifstream png(dir_ / "full.png", std::ios::binary), jpg(dir_ / "half.jpg", std::ios::binary);
  char pngMagic[4] = {}, jpgMagic[2] = {};
  png.read(pngMagic, 4);
  jpg.read(jpgMagic, 2);
  EXPECT_EQ(std::string(pngMagic + 1, 3), "PNG");
  EXPECT_EQ(uint8_t(jpgMagic[0]), 0xFF);
  EXPECT_EQ(uint8_t(jpgMagic[1]), 0xD8);

  // Refusals write nothing.
  EXPECT_FALSE(engine_->SaveSnapshot(Utf8ToWide(dir_ / "shot.xyz").c_str(), 100, 100));
  EXPECT_FALSE(Exists(dir_ / "shot.xyz"));
  EXPECT_FALSE(engine_->SaveSnapshot(Utf8ToWide(dir_ / "empty.png").c_str(), 0, 100));
  EXPECT_FALSE(Exists(dir_ / "empty.png"));
  EXPECT_FALSE(engine_->SaveSnapshot(nullptr, 100, 100));
  EXPECT_FALSE(engine_->SaveSnapshot(Utf8ToWide(dir_ / "no/such/folder.png").c_str(), 100, 100));
}

// Holds the output channel's lock as a busy producer would: the engine's output pass waits on it.
class ChannelLockHolder {
 public:
  ChannelLockHolder() : mutex_(CreateMutexW(nullptr, FALSE, (std::wstring(kChannel) + L"_MUTEX").c_str())) {
    EXPECT_NE(mutex_, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex_, INFINITE), WAIT_OBJECT_0);
  }
  void Release() {
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    mutex_ = nullptr;
  }
  ~ChannelLockHolder() { Release(); }

 private:
  HANDLE mutex_;
};

TEST_F(EngineDeviceOps, RecordingHoldsTheOutputAndTheMusicAndStopsEvenWhileTheEngineIsBusy) {
  ASSERT_NO_FATAL_FAILURE(CreateRunning());
  ASSERT_NO_FATAL_FAILURE(PlayMusic());

  const std::string file = dir_ / "20240101120000000.flv";
  const std::string cover = dir_ / "20240101120000000.jpg";
  // The recording runs from within the call, before the cover picture is saved.
  const auto called = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine_->StartRecording(L"Title", Utf8ToWide(file).c_str(), Utf8ToWide(cover).c_str(), true, true,
                                      L"Microphone", kOutW, kOutH, engine_->GetOutputFps(), 180, 320, 1500000, 128000,
                                      30));
  const auto started = std::chrono::steady_clock::now();
  // The cover picture is a snapshot at its own size.
  CImage coverImage;
  ASSERT_TRUE(SUCCEEDED(coverImage.Load(cover.c_str())));
  EXPECT_EQ(coverImage.GetWidth(), 180);
  EXPECT_EQ(coverImage.GetHeight(), 320);
  std::this_thread::sleep_for(2000ms);
  const double paused = SecondsSince(started);
  engine_->StopRecording();
  const double ran = SecondsSince(called);
  engine_->StopRecording();  // a second stop is harmless

  ExpectRecordingWithMusic(file, paused, ran, [&](const std::string& f, double at) { ExpectRecordedOutput(f, at); });

  // While the output pass waits on the channel's lock, a stop still completes the file (an MP4
  // ends with its fragment index).
  const std::string busyFile = dir_ / "busy.mp4";
  ASSERT_TRUE(engine_->StartRecording(L"", Utf8ToWide(busyFile).c_str(), nullptr, true, false, L"", kOutW, kOutH,
                                      engine_->GetOutputFps(), 0, 0, 0, 0, 0));
  const auto busyStarted = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1000ms);
  // The lock is held on a thread of its own until the file is complete; the stop is the
  // application's call, made on the thread that made the engine.
  std::promise<double> heldAfter;
  std::atomic<bool> finished{false};
  std::thread holder([&] {
    ChannelLockHolder busy;
    heldAfter.set_value(SecondsSince(busyStarted));
    finished = WaitLong([&] { return mediatest::Mp4Finished(busyFile); });
  });
  const double busySeconds = heldAfter.get_future().get();
  engine_->StopRecording();
  holder.join();
  EXPECT_TRUE(finished);
  EXPECT_NEAR(Number(Probe(busyFile, "format=duration", nullptr), "duration"), busySeconds, 0.4);
  ExpectRecordedOutput(busyFile, 0.5);
  EXPECT_TRUE(Probe(busyFile, "stream=codec_name", "a:0").empty());  // no audio device named: no sound

  // Destroying the engine ends a running recording with a complete file.
  const std::string lastFile = dir_ / "last.mp4";
  ASSERT_TRUE(engine_->StartRecording(L"", Utf8ToWide(lastFile).c_str(), nullptr, true, false, L"", kOutW, kOutH,
                                      engine_->GetOutputFps(), 0, 0, 0, 0, 0));
  std::this_thread::sleep_for(600ms);
  CSorvelStreamsFactory::Destroy(engine_);
  engine_ = nullptr;
  EXPECT_GT(Number(Probe(lastFile, "format=duration", nullptr), "duration"), 0.3);
}

// The running engine with the synthetic camera as its main camera (retouched by the beauty thread)
// and music playing: the recording holds the camera's picture and the music.
TEST_F(EngineDeviceOps, RecordingOfTheLiveCameraHoldsItsPictureAndTheMusic) {
  ASSERT_NO_FATAL_FAILURE(Create());
  engine_test::SetFaceKitPaths(engine_, [&](const std::string& name) { return Utf8ToWide(dir_ / name); });
  engine_->SetLayoutMode(LAYOUT_FULL);
  const CameraConfigs config = camera_test::Config(cap::kTestPatternCameraName, 640, 480, L"YUY2");
  engine_->OpenCamera(&config);
  ASSERT_TRUE(engine_test::CameraOpened(windows_->main()));
  engine_->StartOutputThread();
  ASSERT_TRUE(WaitLong([&] { return engine_->HasFirstFrame(); }));
  engine_->StartComposeThread();
  ASSERT_TRUE(WaitLong([&] { return engine_test::ShowsPattern(engine_test::ReadOutput(engine_)); }));
  ASSERT_NO_FATAL_FAILURE(PlayMusic());

  const std::string file = dir_ / "camera.mp4";
  const auto called = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine_->StartRecording(L"Camera", Utf8ToWide(file).c_str(), nullptr, true, true, L"Microphone", kOutW,
                                      kOutH, engine_->GetOutputFps(), 0, 0, 1500000, 128000, 30));
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(2500ms);
  const double paused = SecondsSince(started);
  engine_->StopRecording();
  ExpectRecordingWithMusic(file, paused, SecondsSince(called), [&](const std::string& f, double at) {
    ExpectRecordedFrame(f, at, [](const std::function<uint32_t(int, int)>& pixel) {
      EXPECT_TRUE(engine_test::ShowsPattern(pixel))
          << std::hex << pixel(40, 100) << " " << pixel(500, 100) << " " << pixel(40, 900) << " " << pixel(500, 900);
    });
  });
}

TEST_F(EngineDeviceOps, RefusedRecordingsAndTheirCoverPicture) {
  ASSERT_NO_FATAL_FAILURE(Create());
  const std::wstring cover = Utf8ToWide(dir_ / "cover.png");
  const std::wstring file = Utf8ToWide(dir_ / "refused.flv");
  auto start = [&](const wchar_t* path, bool flagA, bool flagB, const wchar_t* device) {
    return engine_->StartRecording(L"T", path, cover.c_str(), flagA, flagB, device, kOutW, kOutH, 15, 60, 80, 0, 0, 0);
  };
  // Refused before the recorder is asked: no cover picture either.
  EXPECT_FALSE(start(file.c_str(), true, true, L""));
  EXPECT_FALSE(start(file.c_str(), true, true, nullptr));
  EXPECT_FALSE(start(file.c_str(), false, false, L"Microphone"));
  EXPECT_FALSE(start(L"", true, false, L""));
  EXPECT_FALSE(start(nullptr, true, false, L""));
  EXPECT_FALSE(Exists(WideToUtf8(cover)));
  EXPECT_FALSE(Exists(WideToUtf8(file)));
  // The recorder refuses a file it cannot create; the cover picture is saved all the same.
  EXPECT_FALSE(start(Utf8ToWide(dir_ / "no/such/folder.flv").c_str(), true, false, L""));
  CImage image;
  ASSERT_TRUE(SUCCEEDED(image.Load(cover.c_str())));
  EXPECT_EQ(image.GetWidth(), 60);
  EXPECT_EQ(image.GetHeight(), 80);
  engine_->StopRecording();  // nothing records: harmless
}

TEST_F(EngineDeviceOps, MusicAndSoundEffectsPlayThroughTheirDecoders) {
  const std::string music = dir_ / "tone.wav";
  ASSERT_TRUE(audiotest::MakeTone(music, kToneHz, 3.0));
  ASSERT_NO_FATAL_FAILURE(Create());
  EXPECT_EQ(engine_->GetMusicState(), 2);
  EXPECT_FALSE(engine_->IsMusicPlaying());
  EXPECT_NEAR(double(engine_->GetMediaDuration(music.c_str())), 3e6, 5e4);
  EXPECT_EQ(engine_->GetMediaDuration((dir_ / "missing.wav").c_str()), 0);
  EXPECT_EQ(engine_->GetMediaDuration(nullptr), 0);

  ASSERT_TRUE(engine_->PlayMusic(music.c_str()));
  EXPECT_EQ(engine_->GetMusicState(), 1);
  EXPECT_NEAR(double(engine_->GetMusicDuration()), 3e6, 5e4);  // microseconds
  EXPECT_TRUE(engine_->SeekMusic(0.5));
  EXPECT_TRUE(WaitLong([&] { return engine_->GetMusicPosition() >= 1400; }));  // milliseconds
  engine_->PauseMusic();
  EXPECT_EQ(engine_->GetMusicState(), 3);
  EXPECT_TRUE(engine_->IsMusicPlaying());  // paused is not stopped
  engine_->ResumeMusic();
  EXPECT_EQ(engine_->GetMusicState(), 1);
  // Null stops the music and plays nothing.
  EXPECT_TRUE(engine_->PlayMusic(nullptr));
  EXPECT_FALSE(engine_->IsMusicPlaying());
  ASSERT_TRUE(engine_->PlayMusic(music.c_str()));
  engine_->StopMusic();
  EXPECT_FALSE(engine_->IsMusicPlaying());

  // Sound effects use a decoder of their own: the music keeps playing.
  ASSERT_TRUE(engine_->PlayMusic(music.c_str()));
  unsigned durationMs = 0;
  EXPECT_TRUE(engine_->PlaySoundEffect(Utf8ToWide(music).c_str(), &durationMs, 50));
  EXPECT_NEAR(durationMs, 3000.0, 50.0);
  EXPECT_TRUE(engine_->IsMusicPlaying());
  // A missing file stops the running effect and fails with the debugger line.
  audiotest::DebugCapture debug;
  durationMs = 7;
  EXPECT_FALSE(engine_->PlaySoundEffect(Utf8ToWide(dir_ / "missing.wav").c_str(), &durationMs, 50));
  EXPECT_EQ(durationMs, 7u);
  EXPECT_TRUE(debug.Has("*** PathFileExistsA FilePath error\n"));
  EXPECT_TRUE(engine_->PlaySoundEffect(nullptr, nullptr, 50));
  engine_->SetEffectVolume(50);
  engine_->StopSoundEffect();
  EXPECT_TRUE(engine_->IsMusicPlaying());
}

// Volumes beyond their scale play at full level, never louder and never silent: a music or effect
// percent above 100 or so large that it would wrap in 128ths, and a sound-effect volume above 128.
// At full level the device plays the file's samples as they are, so its loudest sample is the file's.
TEST_F(EngineDeviceOps, VolumesBeyondTheirScalePlayAtFullLevel) {
  const std::string tone = dir_ / "tone.wav";
  ASSERT_TRUE(audiotest::MakeTone(tone, kToneHz, 3.0));
  const std::string pcm = dir_ / "tone.raw";
  ASSERT_TRUE(audiotest::RunFfmpeg({"-i", tone, "-f", "s16le", pcm}));
  auto peak = [](const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) p = std::max(p, std::abs(int{v}));
    return p;
  };
  const int full = peak(audiotest::ReadS16Stereo(pcm).left);
  ASSERT_GT(full, 1000);
  const std::wstring wideTone = Utf8ToWide(tone);
  unsigned durationMs = 0;
  const struct {
    const char* name;
    std::function<void(ISorvelStreams*)> play;
  } cases[] = {
      {"music at 250 percent",
       [&](ISorvelStreams* e) {
         e->SetMusicVolume(250);
         e->PlayMusic(tone.c_str());
       }},
      {"music at a percent that wraps",
       [&](ISorvelStreams* e) {
         e->SetMusicVolume(0xC8000000u);
         e->PlayMusic(tone.c_str());
       }},
      {"sound effect at volume 0xFFFFFFFF",
       [&](ISorvelStreams* e) { e->PlaySoundEffect(wideTone.c_str(), &durationMs, 0xFFFFFFFFu); }},
      {"effect volume at a percent that wraps",
       [&](ISorvelStreams* e) {
         e->PlaySoundEffect(wideTone.c_str(), &durationMs, 0);
         e->SetEffectVolume(0xC8000000u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Create());
    c.play(engine_);
    // The device opened with the first decoder; half a second of sound (several periods of the
    // tone) is enough.
    ASSERT_TRUE(WaitLong([] {
      const auto left = audiotest::ReadS16Stereo(DeviceOutput()).left;
      return std::count_if(left.begin(), left.end(), [](int16_t v) { return v != 0; }) >= 22050;
    }));
    CSorvelStreamsFactory::Destroy(engine_);  // closes the device: the file is complete
    engine_ = nullptr;
    EXPECT_EQ(peak(audiotest::ReadS16Stereo(DeviceOutput()).left), full);
  }
}

TEST_F(EngineDeviceOps, WithoutFreeDecodersTheAudioOperationsGiveTheirDefaults) {
  // Every decoder slot of the process is taken before the engine asks for its two.
  CAudioDecoderManager* decoders = CAudioDecoderManager::GetInstance();
  std::vector<int> taken;
  for (int slot; (slot = decoders->CreateDecoder()) != -1;) taken.push_back(slot);
  ASSERT_NO_FATAL_FAILURE(Create());
  const std::string music = dir_ / "tone.wav";
  ASSERT_TRUE(audiotest::MakeTone(music, kToneHz, 0.5));
  EXPECT_TRUE(engine_->PlayMusic(music.c_str()));
  EXPECT_EQ(engine_->GetMusicState(), 2);
  EXPECT_FALSE(engine_->IsMusicPlaying());
  EXPECT_EQ(engine_->GetMusicDuration(), -1);
  EXPECT_EQ(engine_->GetMusicPosition(), -1);
  EXPECT_TRUE(engine_->SeekMusic(0.5));
  engine_->SetMusicVolume(100);
  engine_->PauseMusic();
  engine_->ResumeMusic();
  engine_->StopMusic();
  unsigned durationMs = 7;
  EXPECT_TRUE(engine_->PlaySoundEffect(Utf8ToWide(music).c_str(), &durationMs, 50));
  EXPECT_EQ(durationMs, 7u);
  engine_->SetEffectVolume(50);
  engine_->StopSoundEffect();
  for (int slot : taken) decoders->DestroyDecoder(slot);
  // Once a slot is free again the engine takes it at its next music operation.
  EXPECT_TRUE(engine_->PlayMusic(music.c_str()));
  EXPECT_TRUE(engine_->IsMusicPlaying());
}

// A client registered after the engine's: the audio layer delivers each change to its clients in
// the order they registered, one change after the other, so once this client has a marker change
// the engine's client has had every change raised before it. That is how a test knows that nothing
// was posted, without waiting for a time.
class DeliveryMarker final : public IMMNotificationClient {
 public:
  DeliveryMarker() {
    void* out = nullptr;
    if (SUCCEEDED(CreateMMDeviceEnumerator(nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, &out))) {
      enumerator_ = static_cast<IMMDeviceEnumerator*>(out);
      enumerator_->RegisterEndpointNotificationCallback(this);
    }
  }
  ~DeliveryMarker() {
    if (!enumerator_) return;
    enumerator_->UnregisterEndpointNotificationCallback(this);
    enumerator_->Release();
  }
  bool ok() const { return enumerator_ != nullptr; }
  // Every change raised before this call has reached every client registered before the marker.
  bool Flush() {
    const std::wstring id = L"render/marker " + std::to_wstring(++sent_);
    CoreAudioRaiseDefaultDeviceChange(eRender, eConsole, id.c_str());
    return WaitLong([&] {
      std::lock_guard<std::mutex> lock(lock_);
      return seen_ == id;
    });
  }

  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT OnDeviceStateChanged(const wchar_t*, DWORD) override { return S_OK; }
  HRESULT OnDeviceAdded(const wchar_t*) override { return S_OK; }
  HRESULT OnDeviceRemoved(const wchar_t*) override { return S_OK; }
  HRESULT OnDefaultDeviceChanged(EDataFlow, ERole, const wchar_t* id) override {
    std::lock_guard<std::mutex> lock(lock_);
    seen_ = id ? id : L"";
    return S_OK;
  }
  HRESULT OnPropertyValueChanged(const wchar_t*, const PROPERTYKEY) override { return S_OK; }

 private:
  IMMDeviceEnumerator* enumerator_ = nullptr;
  std::mutex lock_;
  std::wstring seen_;
  int sent_ = 0;
};

TEST_F(EngineDeviceOps, AnAudioDeviceChangeReachesTheMainWindowAsItsMessage) {
  ASSERT_NO_FATAL_FAILURE(Create());
  DeliveryMarker marker;
  ASSERT_TRUE(marker.ok());
  // Before the target is set, a change posts nothing to the window.
  CoreAudioRaiseStateChange(L"capture/USB Mic", DEVICE_STATE_ACTIVE);
  ASSERT_TRUE(marker.Flush());
  EXPECT_TRUE(TakeMessages(windows_->main(), UWM_AUDIO_DEVICE_CHANGED).empty());

  engine_->SetDeviceNotifyTarget(windows_->main(), UWM_AUDIO_DEVICE_CHANGED);
  CoreAudioRaiseStateChange(L"capture/USB Mic", DEVICE_STATE_UNPLUGGED);
  CoreAudioRaiseStateChange(L"render/Speakers", DEVICE_STATE_DISABLED);
  ASSERT_TRUE(marker.Flush());
  const auto got = TakeMessages(windows_->main(), UWM_AUDIO_DEVICE_CHANGED);
  ASSERT_EQ(got.size(), 2u);
  for (const auto& m : got) {
    EXPECT_EQ(m.first, WPARAM{2});
    EXPECT_EQ(m.second, LPARAM{0});
  }
  // A default-device change alone posts nothing.
  CoreAudioRaiseDefaultDeviceChange(eCapture, eConsole, L"capture/USB Mic");
  ASSERT_TRUE(marker.Flush());
  EXPECT_TRUE(TakeMessages(windows_->main(), UWM_AUDIO_DEVICE_CHANGED).empty());

  // After Destroy the client is unregistered: a change reaches nothing (and touches no freed client).
  CSorvelStreamsFactory::Destroy(engine_);
  engine_ = nullptr;
  CoreAudioRaiseStateChange(L"capture/USB Mic", DEVICE_STATE_ACTIVE);
  ASSERT_TRUE(marker.Flush());
  EXPECT_TRUE(TakeMessages(windows_->main(), UWM_AUDIO_DEVICE_CHANGED).empty());
}

TEST_F(EngineDeviceOps, WithoutAnEnumeratorNoChangeArrives) {
  CoreAudioFailCreation(true);
  Create();
  CoreAudioFailCreation(false);
  ASSERT_NE(engine_, nullptr);
  DeliveryMarker marker;
  ASSERT_TRUE(marker.ok());
  engine_->SetDeviceNotifyTarget(windows_->main(), UWM_AUDIO_DEVICE_CHANGED);
  CoreAudioRaiseStateChange(L"capture/USB Mic", DEVICE_STATE_UNPLUGGED);
  ASSERT_TRUE(marker.Flush());
  EXPECT_TRUE(TakeMessages(windows_->main(), UWM_AUDIO_DEVICE_CHANGED).empty());
}

TEST_F(EngineDeviceOps, DeviceListsAndCameraPropertiesComeFromTheCaptureLibrary) {
  const auto savedCameras = cap::get_synthetic_cameras();
  cap::SyntheticCameraSpec desk;
  desk.name = L"Desk Cam";
  desk.id = L"synthetic:desk";
  desk.number = 4;
  desk.formats = {
      {L"MJPEG", 1280, 720, 30}, {L"MJPEG", 720, 1280, 30}, {L"YUY2", 640, 480, 15}, {L"YUY2", 320, 240, 30}};
  cap::SyntheticCameraSpec hidden = desk;
  hidden.name = L"Hidden Cam";
  hidden.hidden = 1;
  cap::set_synthetic_cameras({desk, hidden});
  cap::set_synthetic_audio_devices({L"Mic One", L"Mic Two"});
  ASSERT_NO_FATAL_FAILURE(Create());

  static wchar_t names[64][256], ids[64][256];
  int numbers[64] = {};
  const unsigned cameras = engine_->GetCameraList(names, 64, ids, numbers);
  ASSERT_GE(cameras, 1u);
  bool found = false;
  for (unsigned i = 0; i < cameras; ++i) {
    EXPECT_STRNE(names[i], L"Hidden Cam");
    if (std::wstring(names[i]) == L"Desk Cam") {
      found = true;
      EXPECT_STREQ(ids[i], L"synthetic:desk");
      EXPECT_EQ(numbers[i], 4);
    }
  }
  EXPECT_TRUE(found);
  // The caller's capacity bounds what is written.
  wcscpy(names[1], L"untouched");
  EXPECT_EQ(engine_->GetCameraList(names, 1, ids, numbers), 1u);
  EXPECT_STREQ(names[1], L"untouched");

  // Audio inputs: the listed names end with the configured ones; a small table gets only its share.
  const unsigned inputs = engine_->GetAudioInputDevices(names, 64);
  ASSERT_GE(inputs, 2u);
  EXPECT_STREQ(names[inputs - 2], L"Mic One");
  EXPECT_STREQ(names[inputs - 1], L"Mic Two");
  wcscpy(names[1], L"untouched");
  EXPECT_EQ(engine_->GetAudioInputDevices(names, 1), 1u);
  EXPECT_STREQ(names[1], L"untouched");

  // Formats: the three filtered views of the camera's offers.
  const CameraFormatMap formats = engine_->GetCameraFormats(L"Desk Cam");
  ASSERT_EQ(formats.count(L"MJPEG"), 1u);
  EXPECT_EQ(formats.at(L"MJPEG").size(), 2u);
  ASSERT_EQ(formats.count(L"YUY2"), 1u);
  EXPECT_EQ(formats.at(L"YUY2").size(), 1u);  // 640 x 480 at 15; 320 x 240 is too small
  const CameraFormatMap portrait = engine_->GetCameraResolutions(L"Desk Cam");
  ASSERT_EQ(portrait.size(), 1u);
  EXPECT_EQ(portrait.begin()->second.size(), 1u);
  EXPECT_EQ(portrait.begin()->second[0].InputSize.cx, 720);
  const CameraFormatMap rates = engine_->GetCameraFrameRates(L"Desk Cam");
  EXPECT_EQ(rates.count(L"YUY2"), 0u);  // 15 frames a second is below the rate list's floor
  EXPECT_TRUE(engine_->GetCameraFormats(L"No Such Cam").empty());
  EXPECT_TRUE(engine_->GetCameraFormats(nullptr).empty());

  // Properties: set, then read back; unknown cameras and the dialog answer false.
  cap::VideoProcAmpPropertyInfo picture{};
  cap::CameraControlPropertyInfo control{};
  ASSERT_TRUE(engine_->GetCameraProperties(L"Desk Cam", &picture, &control));
  picture.Brightness = {77, 2};
  control.Zoom = {3, 2};
  EXPECT_TRUE(engine_->SetCameraProperties(L"Desk Cam", picture, control));
  cap::VideoProcAmpPropertyInfo pictureBack{};
  cap::CameraControlPropertyInfo controlBack{};
  ASSERT_TRUE(engine_->GetCameraProperties(L"Desk Cam", &pictureBack, &controlBack));
  EXPECT_EQ(pictureBack.Brightness.value, 77);
  EXPECT_EQ(controlBack.Zoom.value, 3);
  EXPECT_FALSE(engine_->GetCameraProperties(L"No Such Cam", &picture, &control));
  EXPECT_FALSE(engine_->SetCameraProperties(L"No Such Cam", picture, control));
  EXPECT_FALSE(engine_->ShowCameraPropertyPage(L"Desk Cam", 0));

  cap::set_synthetic_cameras(savedCameras);
  cap::set_synthetic_audio_devices({});
}

TEST_F(EngineDeviceOps, SmallOperationsAnswerAsTheirObjectsDo) {
  ASSERT_NO_FATAL_FAILURE(Create());
  EXPECT_EQ(engine_->Reserved50(1, 2, 3, 4, 5, 6), 3);
  // The sound collector keeps the settings; the sample-rate call answers with the stored rate.
  engine_->SetSoundCollectorParams(2, 16);
  EXPECT_EQ(engine_->SetSoundCollectorParam(48000), 48000);
  // RTMP input: no server yet, so no port and an empty address text.
  EXPECT_EQ(engine_->GetRtmpServerPort(), 0xFFFFFFFFu);
  char address[256] = "unchanged";
  engine_->GetRtmpServerAddress(address);
  EXPECT_STREQ(address, "");
  engine_->GetRtmpServerAddress(nullptr);
  // Started: the application polls the port until it is above 0; stopped: no port again.
  ASSERT_TRUE(engine_->StartRtmpServer(8, false));
  EXPECT_TRUE(WaitLong([&] { return static_cast<int>(engine_->GetRtmpServerPort()) > 0; }));
  engine_->GetRtmpServerAddress(address);
  EXPECT_NE(std::string(address), "");
  engine_->StopRtmpServer();
  EXPECT_TRUE(WaitLong([&] { return engine_->GetRtmpServerPort() == 0xFFFFFFFFu; }));
  engine_->SetRtmpAudio(true);
  engine_->SetRtmpCacheTime(500);
  engine_->StopRtmpStream();
  engine_->StopRtmpServer();
  // AR gifts: nothing waits.
  EXPECT_EQ(engine_->GetArGiftState(), 0);
}

}  // namespace
