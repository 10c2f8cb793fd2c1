// The engine end to end on the X server (Xvfb, Mesa): made through its factory with a main window and
// a preview window, a picture in the layout and a subtitle over it; a second process reads the output
// channel as a camera device would; the preview is read back from the server; both output paths give
// the same picture; the engine's messages reach the main window's thread; Destroy ends everything.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "ShmFrameHeader.h"
#include "edition.h"
#include "engine/CSorvelStreams.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/StreamsMessages.h"
#include "tests/engine/engine_test_support.h"
#include "tests/test_preview_support.h"

using namespace preview_test;
using namespace engine_test;
using picture_test::Bgr;

namespace {

const wchar_t kChannel[] = L"SHM_PARTNER_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);
constexpr int kOutW = 540, kOutH = 960;  // the engine's default output size
constexpr int kPreviewW = 270, kPreviewH = 480;

// The picture: four quadrants, so a turned or mirrored picture shows (0x00RRGGBB).
constexpr uint32_t kTopLeft = 0xD02020, kTopRight = 0x20C020, kBottomLeft = 0x2020D0, kBottomRight = 0xD0D020;
uint32_t Quadrant(int x, int y, int w, int h) {
  if (y < h / 2) return x < w / 2 ? kTopLeft : kTopRight;
  return x < w / 2 ? kBottomLeft : kBottomRight;
}

int ThreadCount() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

class EngineEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    windows_ = std::make_unique<PreviewWindows>(kPreviewW, kPreviewH);
    ASSERT_NE(Win32GetXWindow(windows_->preview()), 0u) << "no X display (run under xvfb-run)";
    picture_ = Utf8ToWide(folder_ / "quadrants.png");
    ASSERT_TRUE(picture_test::WritePicture(picture_, 54, 96, 24, [](int x, int y) {
      const uint32_t c = Quadrant(x, y, 54, 96);
      return Bgr{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
    }));
  }
  void TearDown() override {
    CSorvelStreamsFactory::Destroy(engine_);
    windows_.reset();
  }

  // The subtitle, its panel over the middle of the picture.
  void StartSubtitle() {
    StartWhiteSubtitle(engine_, 170, 450);
    unsigned count = 1;
    ASSERT_TRUE(WaitLong([&] {
      count = 1;
      return engine_->GetFlairtextItems(L"Subtitle", &subtitle_, &count) && count == 1;
    }));
  }

  // The picture fills the output (same aspect), the subtitle panel covers its bounds.
  void ExpectComposed(const ChannelFrame& f) {
    ASSERT_EQ(f.header.width, kOutW);
    ASSERT_EQ(f.header.height, kOutH);
    EXPECT_EQ(f.header.contentFlag, 1);
    const struct {
      int x, y;
      uint32_t colour;
    } samples[] = {{20, 20, kTopLeft},     {520, 20, kTopRight},     {130, 300, kTopLeft},    {400, 300, kTopRight},
                   {20, 940, kBottomLeft}, {520, 940, kBottomRight}, {130, 700, kBottomLeft}, {400, 700, kBottomRight}};
    for (const auto& s : samples)
      EXPECT_TRUE(Near(f.At(s.x, s.y), s.colour, 12)) << s.x << "," << s.y << " " << std::hex << f.At(s.x, s.y);
    // The subtitle's panel: mostly white (the text is drawn in black over it).
    const RECT& b = subtitle_.bounds;
    ASSERT_GT(b.right - b.left, 20);
    ASSERT_GT(b.bottom - b.top, 10);
    int white = 0, total = 0;
    for (int y = b.top + 2; y < b.bottom - 2; ++y) {
      for (int x = b.left + 2; x < b.right - 2; ++x, ++total) white += Near(f.At(x, y), 0xFFFFFF, 12);
    }
    EXPECT_GT(white * 2, total) << "subtitle panel not drawn";
  }

  TempFolder folder_;
  std::wstring picture_;
  std::unique_ptr<PreviewWindows> windows_;
  ISorvelStreams* engine_ = nullptr;
  SubtitleItem subtitle_{};
  XView x_;
};

TEST_F(EngineEndToEnd, PictureAndSubtitleReachAnotherProcessAndThePreviewOnBothPaths) {
  engine_ = CSorvelStreamsFactory::Create(windows_->main(), windows_->preview());
  ASSERT_NE(engine_, nullptr);
  // Before any start: no first frame, acceleration on, the default picture at 540 x 960 in the channel.
  EXPECT_FALSE(engine_->HasFirstFrame());
  EXPECT_TRUE(engine_->IsAccelerationEnabled());
  EXPECT_EQ(engine_->SuspendWorker(true), 0xFFFFFFFFu);
  auto* getter = dynamic_cast<IVideoDataGetter*>(engine_);
  ASSERT_NE(getter, nullptr);
  EXPECT_FALSE(getter->IsVideoReady());
  unsigned bytes = 77;
  getter->GetVideoDataAnySize(nullptr, &bytes);
  EXPECT_EQ(bytes, 0u);
  ChannelWatch watch(kChannel);
  ASSERT_TRUE(watch.ok());

  engine_->SetLayoutMode(LAYOUT_FULL);
  ASSERT_TRUE(engine_->OpenImage(picture_.c_str()));
  ASSERT_NO_FATAL_FAILURE(StartSubtitle());
  engine_->StartOutputThread();
  ASSERT_TRUE(WaitLong([&] { return engine_->HasFirstFrame(); }));
  // A second start makes no thread.
  const int threads = ThreadCount();
  engine_->StartOutputThread();
  EXPECT_EQ(ThreadCount(), threads);

  // The picture source reported itself to the main window's thread.
  ASSERT_TRUE(WaitLong([&] {
    const auto states = TakeMessages(windows_->main(), UWM_STREAMS_IMAGE_STATE);
    return std::find(states.begin(), states.end(), WPARAM{1}) != states.end();
  }));

  // GPU path: another process reads the output.
  ChannelFrame gpu;
  ASSERT_TRUE(ReadInOtherProcess(kChannel, &gpu));
  ExpectComposed(gpu);
  // The preview shows the same picture, scaled to the window.
  auto previewOk = [](const std::vector<uint32_t>& p) {
    const struct {
      int x, y;
      uint32_t c;
    } samples[] = {{10, 10, kTopLeft}, {260, 10, kTopRight}, {10, 470, kBottomLeft}, {260, 470, kBottomRight}};
    for (const auto& s : samples) {
      if (!Near(p[static_cast<size_t>(s.y) * kPreviewW + s.x], s.c, 16)) return false;
    }
    return true;
  };
  EXPECT_FALSE(x_.PictureWhen(windows_->preview(), kPreviewW, kPreviewH, previewOk).empty());
  EXPECT_TRUE(previewOk(x_.Picture(windows_->preview(), kPreviewW, kPreviewH)));

  // The data getter reads the same picture back at any size.
  std::vector<uint8_t> small(FrameStride(54, 24) * 96);
  unsigned w = 54, h = 96;
  getter->GetVideoData(small.data(), &bytes, &w, &h);
  EXPECT_EQ(bytes, 54u * 96u * 3u);

  // CPU path from the next pass on: frames keep coming and match the GPU's within rounding.
  engine_->SetAcceleration(false);
  EXPECT_FALSE(engine_->IsAccelerationEnabled());
  ASSERT_TRUE(watch.WaitWrites(2));
  ChannelFrame cpu;
  ASSERT_TRUE(ReadInOtherProcess(kChannel, &cpu));
  ExpectComposed(cpu);
  ASSERT_EQ(cpu.pixels.size(), gpu.pixels.size());
  int64_t sum = 0;
  size_t far = 0;
  for (size_t i = 0; i < cpu.pixels.size(); ++i) {
    const int d = std::abs(int(cpu.pixels[i]) - int(gpu.pixels[i]));
    sum += d;
    far += d > 24;
  }
  EXPECT_LT(double(sum) / cpu.pixels.size(), 2.0);
  EXPECT_LT(far, cpu.pixels.size() / 100) << "bytes differing by more than 24";
  // On the CPU path the application's timer draws the preview.
  EXPECT_FALSE(x_.PictureWhen(windows_->preview(), kPreviewW, kPreviewH, [&](const auto& p) {
                   engine_->RenderPreview();
                   return previewOk(p);
                 }).empty());

  // A layout with fewer places than running sources asks the main window to release the surplus.
  engine_->SetLayoutMode(LAYOUT_SCREEN_PIP);
  ASSERT_TRUE(WaitLong([&] {
    const auto released = TakeMessages(windows_->main(), UWM_STREAMS_RELEASE_SOURCE);
    return std::find(released.begin(), released.end(), WPARAM{StreamTypePicture}) != released.end();
  }));

  // Destroy returns after the output thread has ended: the channel gets no further write.
  CSorvelStreamsFactory::Destroy(engine_);
  engine_ = nullptr;
  const uint64_t last = watch.Tick();
  // Nothing may come: a few of the output thread's frame times pass without a write.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(watch.Tick(), last);
}

TEST_F(EngineEndToEnd, PausedOutputWritesNothingUntilResumed) {
  engine_ = CSorvelStreamsFactory::Create(windows_->main(), windows_->preview());
  ASSERT_NE(engine_, nullptr);
  engine_->SetAcceleration(false);
  engine_->StartOutputThread();
  ChannelWatch watch(kChannel);
  ASSERT_TRUE(watch.ok());
  ASSERT_TRUE(watch.WaitWrites(1));
  EXPECT_EQ(engine_->SuspendWorker(true), 0u);
  EXPECT_EQ(engine_->SuspendWorker(true), 1u);
  // At most the pass in progress still writes; then the channel stays still.
  ASSERT_TRUE(WaitLong([&] {
    const uint64_t tick = watch.Tick();
    std::this_thread::sleep_for(200ms);
    return watch.Tick() == tick;
  }));
  EXPECT_EQ(engine_->SuspendWorker(false), 2u);
  EXPECT_EQ(engine_->SuspendWorker(false), 1u);
  EXPECT_TRUE(watch.WaitWrites(2));
  // Destroy while paused still ends the thread.
  EXPECT_EQ(engine_->SuspendWorker(true), 0u);
  CSorvelStreamsFactory::Destroy(engine_);
  engine_ = nullptr;
}

TEST(EngineFactory, DestroyOfNullDoesNothingAndTheLibraryExportsTheFactory) {
  CSorvelStreamsFactory::Destroy(nullptr);
  void* library = dlopen((Win32ExecutableDir() + "/libVudavid.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_NE(dlsym(library, "_ZN21CSorvelStreamsFactory6CreateEP6HWND__S1_"), nullptr);
  EXPECT_NE(dlsym(library, "_ZN21CSorvelStreamsFactory7DestroyEP14ISorvelStreams"), nullptr);
  // Nothing of the engine's inside is visible.
  EXPECT_EQ(dlsym(library, "_ZN14CSorvelStreams16OutputThreadProcEPS_"), nullptr);
  dlclose(library);
}

}  // namespace
