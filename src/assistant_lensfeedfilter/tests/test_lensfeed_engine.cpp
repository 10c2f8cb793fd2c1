// The desktop application's camera device against the real engine: the engine composes a picture
// and writes its output channel, and a DirectShow program pulls the device's samples: at the
// engine's size a copy of the newest frame, at another aspect its centred crop, and a changed
// picture reaches the samples.
#include <gtest/gtest.h>

#include <memory>

#include "CShmVideoChannel.h"
#include "ShmFrameHeader.h"
#include "device_test_support.h"
#include "dshow/CVideoCaptureClient.h"
#include "dshow/FilterRegistry.h"
#include "edition.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "picture_probe.h"
#include "preview_windows.h"
#include "stub_pattern.h"

namespace {

const std::wstring kDesktopCamera = EDITION_WIDE(EDITION_COMPANION_CAMERA_TITLE);
const wchar_t kEngineChannel[] = L"SHM_PARTNER_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);
constexpr int kOutW = 540, kOutH = 960;  // the engine's output size
// Format table entries: 540 x 960 and 640 x 480, both at 15 frames a second.
constexpr int kFormatOutputSize = 2;
constexpr int kFormat640x480 = 8;

using picture_test::Bgr;

// Four bands from top to bottom; a 640 x 480 crop of the 540 x 960 output holds only the middle two.
struct Bands {
  Bgr colour[4];
  Bgr At(int y, int height) const { return colour[std::min(3, y * 4 / height)]; }
};
constexpr Bands kFirst{{{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 255}}};      // blue, red, green, white
constexpr Bands kSecond{{{0, 255, 255}, {255, 0, 255}, {0, 128, 255}, {40, 40, 40}}};  // yellow, magenta, orange, grey

bool Near(const uint8_t* p, Bgr c, int tolerance) {
  return std::abs(p[0] - c.b) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.r) <= tolerance;
}

class LensfeedEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(others.running());
    CopyInto(BinDir() + "/x64/Lensfeed64.so", dir / "x64/Lensfeed64.so");
    CopyInto(BinDir() + "/Skin/img/LensfeedBk.png", dir / "Skin/img/LensfeedBk.png");
    ASSERT_EQ(DShowRegisterModule(dir / "x64/Lensfeed64.so", false), S_OK);
    for (int i = 0; i < 2; ++i) {
      const Bands& bands = i == 0 ? kFirst : kSecond;
      pictures[i] = Utf8ToWide(dir / (i == 0 ? "first.png" : "second.png"));
      ASSERT_TRUE(picture_test::WritePicture(pictures[i], 54, 96, 24, [&](int, int y) { return bands.At(y, 96); }));
    }
    windows = std::make_unique<preview_test::PreviewWindows>(270, 480);
    ASSERT_NE(Win32GetXWindow(windows->preview()), 0u) << "no X display (run under xvfb-run)";
    engine = CSorvelStreamsFactory::Create(windows->main(), windows->preview());
    ASSERT_NE(engine, nullptr);
    engine->SetLayoutMode(LAYOUT_FULL);
    ASSERT_TRUE(engine->OpenImage(pictures[0].c_str()));
    engine->StartOutputThread();
    ASSERT_TRUE(preview_test::WaitUntil([&] { return engine->HasFirstFrame(); }));
  }
  void TearDown() override {
    client.Close();
    CSorvelStreamsFactory::Destroy(engine);
    windows.reset();
  }

  // Takes samples until one satisfies `test`, for at most ten seconds.
  template <class Test>
  bool TakeUntil(VideoCaptureSample* sample, Test test) {
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < 10000) {
      if (client.TakeSample(sample, 1000) && test(*sample)) return true;
    }
    return false;
  }
  // The engine's newest output picture, bottom-up, as its output channel holds it.
  std::vector<uint8_t> Output() {
    std::vector<uint8_t> frame(static_cast<size_t>(ShmFrameStride(kOutW, 24)) * kOutH);
    CShmVideoChannel channel;
    if (channel.Open(kEngineChannel, nullptr, kOutW, kOutH)) channel.Read(frame.data(), kOutW, kOutH, 24);
    return frame;
  }
  void Start(int format) {
    ASSERT_EQ(client.Open(kDesktopCamera), S_OK);
    ASSERT_EQ(client.SetFormat(format), S_OK);
    ASSERT_EQ(client.Connect(), S_OK);
    ASSERT_EQ(client.Run(), S_OK);
  }
  // A 640 x 480 sample shows the middle two bands of the output, half and half: the centred crop.
  static bool CentredCrop(const VideoCaptureSample& s, const Bands& bands) {
    const int stride = StubPattern::Stride(640);
    if (s.data.size() != static_cast<size_t>(stride) * 480) return false;
    for (int x : {10, 320, 630}) {
      for (int y : {10, 200}) {  // stored rows: the bottom half
        if (!Near(&s.data[y * stride + x * 3], bands.colour[2], 8)) return false;
      }
      for (int y : {280, 470}) {
        if (!Near(&s.data[y * stride + x * 3], bands.colour[1], 8)) return false;
      }
    }
    return true;
  }

  TempFolder dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  OtherRunsProducers others{dir / "others"};
  std::wstring pictures[2];
  std::unique_ptr<preview_test::PreviewWindows> windows;
  ISorvelStreams* engine = nullptr;
  CVideoCaptureClient client;
};

}  // namespace

TEST_F(LensfeedEngine, SamplesOfTheEnginesSizeHoldItsNewestFrame) {
  ASSERT_NO_FATAL_FAILURE(Start(kFormatOutputSize));
  VideoCaptureSample sample;
  ASSERT_TRUE(TakeUntil(&sample, [](const VideoCaptureSample& s) {
    const size_t stride = StubPattern::Stride(kOutW);
    return s.data.size() == stride * kOutH && Near(&s.data[(kOutH - 10) * stride + 30], kFirst.colour[0], 8);
  }));
  EXPECT_EQ(sample.data, Output()) << "a sample of the output's size is the output's picture";

  // A new picture in the layout: the samples follow.
  ASSERT_TRUE(engine->OpenImage(pictures[1].c_str()));
  ASSERT_TRUE(TakeUntil(&sample, [](const VideoCaptureSample& s) {
    const size_t stride = StubPattern::Stride(kOutW);
    return Near(&s.data[(kOutH - 10) * stride + 30], kSecond.colour[0], 8);
  }));
  EXPECT_EQ(sample.data, Output());
}

TEST_F(LensfeedEngine, SamplesOfAnotherAspectAreTheCentredCropOfTheNewestFrame) {
  ASSERT_NO_FATAL_FAILURE(Start(kFormat640x480));
  VideoCaptureSample sample;
  EXPECT_TRUE(TakeUntil(&sample, [](const VideoCaptureSample& s) { return CentredCrop(s, kFirst); }));
  ASSERT_TRUE(engine->OpenImage(pictures[1].c_str()));
  EXPECT_TRUE(TakeUntil(&sample, [](const VideoCaptureSample& s) { return CentredCrop(s, kSecond); }));
}
