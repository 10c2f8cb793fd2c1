// End to end, as a DirectShow program uses the camera devices: copies of the real modules in a
// folder of the test's own, registered through their exports, listed, loaded with dlopen, negotiated,
// run and stopped, with a stand-in producer started by the device itself.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "device_test_support.h"
#include "dshow/CVideoCaptureClient.h"
#include "dshow/FilterRegistry.h"
#include "edition.h"
#include "gdiplus/PictureConvert.h"
#include "stub_pattern.h"

namespace {

const std::wstring kAssistCamera = EDITION_WIDE(EDITION_ASSIST_CAMERA_TITLE);
const std::wstring kDesktopCamera = EDITION_WIDE(EDITION_COMPANION_CAMERA_TITLE);
const std::string kDesktopProgram = EDITION_PROGRAM_NAME;

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    // The layout of an installation: the assistant's device beside the assistant, the desktop
    // application's device one folder below the application.
    CopyInto(BinDir() + "/Lenspipe.so", dir / "Lenspipe.so");
    CopyInto(BinDir() + "/x64/Lensfeed64.so", dir / "x64/Lensfeed64.so");
    for (const char* picture : {"AssistDefaultFilter.png", "LensfeedBk.png"})
      CopyInto(BinDir() + "/Skin/img/" + picture, dir / (std::string("Skin/img/") + picture));
    ASSERT_EQ(DShowRegisterModule(dir / "Lenspipe.so", false), S_OK);
    ASSERT_EQ(DShowRegisterModule(dir / "x64/Lensfeed64.so", false), S_OK);
    ASSERT_TRUE(others.running());
  }
  void TearDown() override {
    client.Close();
    for (const std::string& stub : stubs) {
      for (int pid : StartedPids(stub + ".started")) kill(pid, SIGKILL);
    }
  }

  void PlaceStub(const std::string& name) {
    CopyInto(BinDir() + "/lensfeed_stub_producer", dir / name);
    stubs.push_back(dir / name);
  }
  int Started(const std::string& name) { return static_cast<int>(StartedPids(dir / (name + ".started")).size()); }
  void WaitStarted(const std::string& name, int count) {
    const ULONGLONG start = GetTickCount64();
    while (Started(name) < count && GetTickCount64() - start < 60000) Sleep(10);
  }
  AM_MEDIA_TYPE* StreamCaps(int index) {
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    client.StreamConfig()->GetStreamCaps(index, &type, reinterpret_cast<BYTE*>(&caps));
    GetVideoInfoHeader(type)->AvgTimePerFrame = caps.MinFrameInterval;
    return type;
  }
  // Takes samples until one satisfies `test`, for at most `ms`.
  template <class Test>
  bool TakeUntil(VideoCaptureSample* sample, DWORD ms, Test test) {
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < ms) {
      if (client.TakeSample(sample, 1000) && test(*sample)) return true;
    }
    return false;
  }
  // Takes `count` more samples: they are stamped whole frame times after `first` and came no faster
  // than one a frame time.
  void ExpectPacedSince(const VideoCaptureSample& first, REFERENCE_TIME frameTime, int count) {
    VideoCaptureSample last;
    for (int n = 0; n < count; ++n) ASSERT_TRUE(client.TakeSample(&last, 2000));
    EXPECT_EQ((last.start - first.start) % frameTime, 0);
    const long frames = static_cast<long>((last.start - first.start) / frameTime);  // dropped ones count
    ASSERT_GE(frames, count);
    // Paced samples arrive no earlier than their times; `first` may have been delivered late on a busy
    // machine, so two frame times are its slack (unpaced ones arrive all at once).
    EXPECT_GE(last.arrivalMs - first.arrivalMs, (frames - 2) * static_cast<long>(frameTime / 10000));
  }
  static std::vector<uint8_t> Picture(const std::string& path) {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    LoadPictureAsBgr24BottomUp(Utf8ToWide(path).c_str(), &pixels, &w, &h);
    return pixels;
  }

  TempFolder dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  OtherRunsProducers others{dir / "others"};
  DebugCapture debug;
  CVideoCaptureClient client;
  std::vector<std::string> stubs;
};

}  // namespace

TEST_F(Devices, BothDevicesAreListedWithSixteenFormatsAndLeaveOnUnregistration) {
  std::vector<std::wstring> names;
  for (const VideoInputDevice& d : ListVideoInputDevices()) names.push_back(d.name);
  ASSERT_EQ(names, (std::vector<std::wstring>{kAssistCamera, kDesktopCamera}));

  const int widths[] = {360, 540, 720, 1080, 640, 960, 1280, 1920};
  for (const std::wstring& name : names) {
    ASSERT_EQ(client.Open(name), S_OK);
    std::vector<VideoCaptureFormat> formats;
    ASSERT_EQ(client.GetFormats(&formats), S_OK);
    ASSERT_EQ(formats.size(), 16u);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(formats[i].width, widths[i / 2]);
      EXPECT_EQ(formats[i].bitCount, 24);
      EXPECT_EQ(formats[i].minFrameInterval, i % 2 ? 333333 : 666666);
      EXPECT_EQ(formats[i].maxFrameInterval, formats[i].minFrameInterval);
    }
    client.Close();
  }

  EXPECT_EQ(DShowRegisterModule(dir / "Lenspipe.so", true), S_OK);
  EXPECT_EQ(DShowRegisterModule(dir / "x64/Lensfeed64.so", true), S_OK);
  EXPECT_TRUE(ListVideoInputDevices().empty());
  EXPECT_EQ(client.Open(kAssistCamera), VFW_E_NOT_FOUND);
}

TEST_F(Devices, AssistantCameraShowsItsPlaceholderWhileNoProducerRuns) {
  ASSERT_EQ(client.Open(kAssistCamera), S_OK);
  ASSERT_EQ(client.SetFormat(3), S_OK);  // 540 x 960 at 30 frames a second
  ASSERT_EQ(client.Connect(), S_OK);
  ASSERT_EQ(client.Run(), S_OK);
  const std::vector<uint8_t> placeholder = Picture(dir / "Skin/img/AssistDefaultFilter.png");
  VideoCaptureSample previous;
  for (int n = 0; n < 3; ++n) {
    VideoCaptureSample sample;
    ASSERT_TRUE(client.TakeSample(&sample, 2000));
    EXPECT_EQ(sample.data, placeholder);
    EXPECT_EQ(sample.end - sample.start, 333333);  // the set format's frame time
    // Whole frame times apart: a sample the queue dropped while this thread was slow still counts.
    if (n > 0) {
      EXPECT_EQ((sample.start - previous.start) % 333333, 0);
    }
    previous = sample;
  }
  // It tried to start its producer, directly and by path, and logs under its tag.
  EXPECT_TRUE(debug.Contains("exec \"" + (dir / "CastHelper") + "\""));
  EXPECT_TRUE(debug.Contains("(Lenspipe32.dll)"));
  EXPECT_FALSE(debug.Contains("cmd"));
}

TEST_F(Devices, AssistantCameraStartsItsProducerOnceFollowsItAndFallsBackWhenItDies) {
  PlaceStub("CastHelper");
  ASSERT_EQ(client.Open(kAssistCamera), S_OK);
  AM_MEDIA_TYPE* type = StreamCaps(8);  // 640 x 480
  ASSERT_EQ(client.Connect(type), S_OK);
  DeleteMediaType(type);
  WaitStarted("CastHelper", 1);
  ASSERT_EQ(Started("CastHelper"), 1);
  ASSERT_EQ(client.Run(), S_OK);  // the streaming start finds it alive

  // The 720 x 1280 frames, cropped around the centre to 4:3: only the centre colour shows, and it
  // changes as the producer writes.
  VideoCaptureSample sample;
  int first = -1, later = -1;
  ASSERT_TRUE(TakeUntil(&sample, 5000, [&](const VideoCaptureSample& s) {
    return StubPattern::AllCentre(s.data.data(), 640, 480, 2, &first);
  }));
  ASSERT_TRUE(TakeUntil(&sample, 5000, [&](const VideoCaptureSample& s) {
    return StubPattern::AllCentre(s.data.data(), 640, 480, 2, &later) && later != first;
  }));
  EXPECT_TRUE(debug.Contains("CastHelper is alive"));
  EXPECT_EQ(Started("CastHelper"), 1);

  // Killed: within the channel's grace time and a few frames the placeholder is back.
  kill(StartedPids(dir / "CastHelper.started")[0], SIGKILL);
  const ULONGLONG killed = GetTickCount64();
  ASSERT_TRUE(TakeUntil(&sample, 5000, [](const VideoCaptureSample& s) {
    // The placeholder's background in the first stored pixel.
    return std::abs(s.data[0] - 0x4a) <= 3 && std::abs(s.data[1] - 0x3a) <= 3 && std::abs(s.data[2] - 0x2b) <= 3;
  }));
  EXPECT_LT(GetTickCount64() - killed, 2000u);
}

TEST_F(Devices, AFrameOfTheSameAspectIsScaledWhole) {
  PlaceStub("CastHelper");
  ASSERT_EQ(client.Open(kAssistCamera), S_OK);
  ASSERT_EQ(client.SetFormat(0), S_OK);  // 360 x 640: the 720 x 1280 frame scaled whole
  ASSERT_EQ(client.Connect(), S_OK);
  ASSERT_EQ(client.Run(), S_OK);
  VideoCaptureSample sample;
  ASSERT_TRUE(TakeUntil(&sample, 5000, [](const VideoCaptureSample& s) {
    const int stride = StubPattern::Stride(360);
    const uint8_t* bottom = s.data.data();
    const uint8_t* middle = s.data.data() + 320 * stride;
    const uint8_t* top = s.data.data() + 639 * stride;
    return bottom[2] == 255 && bottom[0] == 0 && top[2] == 255 && middle[1] >= 198 && middle[2] <= 22;
  }));
}

TEST_F(Devices, DesktopCameraStartsItsProducerFromTheParentFolderOnlyForAcceptedTypes) {
  PlaceStub(kDesktopProgram);
  ASSERT_EQ(client.Open(kDesktopCamera), S_OK);
  // A 30 frames-a-second type taken without SetFormat: the samples keep the 15 fps frame time.
  AM_MEDIA_TYPE* type = StreamCaps(9);
  ASSERT_EQ(client.Connect(type), S_OK);
  DeleteMediaType(type);
  WaitStarted(kDesktopProgram, 1);
  ASSERT_EQ(Started(kDesktopProgram), 1);
  EXPECT_TRUE(debug.Contains("StartMainProcess() starts"));
  EXPECT_TRUE(debug.Contains("StartMainProcess() ends"));

  ASSERT_EQ(client.Run(), S_OK);
  VideoCaptureSample sample, next;
  ASSERT_TRUE(TakeUntil(&sample, 5000, [](const VideoCaptureSample& s) {
    return StubPattern::AllCentre(s.data.data(), 640, 480, 2, nullptr);
  }));
  ASSERT_TRUE(client.TakeSample(&next, 2000));
  EXPECT_EQ(next.end - next.start, 666666);
  ExpectPacedSince(sample, 666666, 5);
  ASSERT_EQ(client.Stop(), S_OK);

  // Its producer gone, a new streaming start starts nothing, and the placeholder comes back whole.
  const int pid = StartedPids(dir / (kDesktopProgram + ".started"))[0];
  kill(pid, SIGKILL);
  const ULONGLONG start = GetTickCount64();
  while (Win32ProcessAlive(static_cast<DWORD>(pid)) && GetTickCount64() - start < 60000) Sleep(5);
  client.ClearSamples();
  ASSERT_EQ(client.Run(), S_OK);
  const std::vector<uint8_t> placeholder = Picture(dir / "Skin/img/LensfeedBk.png");
  ASSERT_TRUE(TakeUntil(&sample, 5000, [&](const VideoCaptureSample& s) { return s.data == placeholder; }));
  EXPECT_EQ(sample.start % 666666, 0);
  EXPECT_EQ(Started(kDesktopProgram), 1);
  EXPECT_FALSE(debug.Contains("(Lenspipe"));  // this device writes no log lines
}

TEST_F(Devices, DesktopCameraSetToThirtyFramesASecondStampsAndPacesItsSamplesSo) {
  ASSERT_EQ(client.Open(kDesktopCamera), S_OK);
  ASSERT_EQ(client.SetFormat(9), S_OK);  // 640 x 480 at 30 frames a second
  ASSERT_EQ(client.Connect(), S_OK);
  ASSERT_EQ(client.Run(), S_OK);
  VideoCaptureSample first;
  ASSERT_TRUE(client.TakeSample(&first, 2000));
  ExpectPacedSince(first, 333333, 10);
}

TEST_F(Devices, TheSixtyFourBitAssistantCameraLogsUnderItsOwnTag) {
  ASSERT_EQ(DShowRegisterModule(BinDir() + "/x64/Lenspipe64.so", false), S_OK);
  std::wstring path;
  ASSERT_TRUE(
      DShowGetInprocServer(CLSID{0xDD98AC3D, 0x9BE1, 0x476E, {0x9D, 0x09, 0x4B, 0xEB, 0xFF, 0xB5, 0x11, 0xB7}}, &path));
  EXPECT_EQ(WideToUtf8(path), BinDir() + "/x64/Lenspipe64.so");
  ASSERT_EQ(client.Open(kAssistCamera), S_OK);
  ASSERT_EQ(client.SetFormat(2), S_OK);
  ASSERT_EQ(client.Connect(), S_OK);
  ASSERT_EQ(client.Run(), S_OK);
  VideoCaptureSample sample;
  ASSERT_TRUE(client.TakeSample(&sample, 2000));
  EXPECT_EQ(sample.data, Picture(BinDir() + "/x64/Skin/img/AssistDefaultFilter.png"));
  EXPECT_TRUE(debug.Contains("(Lenspipe64.dll)"));
}
