// Snapshots of the output frame channel: the saved file decodes back to the channel's picture at
// the requested size, in the format the extension names; failures write nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "CShmVideoChannel.h"
#include "ShmFrameHeader.h"
#include "child_scenario.h"
#include "core/base/CSorvelSnapshot.h"
#include "core/base/IVideoDataGetter.h"
#include "gdiplus/CImage.h"
#include "test_audio_support.h"
#include "tests/test_picture_support.h"

// ---- a page that cannot be read behind one array
// The scaler (libswscale, not built with the sanitizers) reads past the end of its source picture;
// only a page that cannot be read, right behind the buffer the snapshot scales from, shows it. The
// array operators below give the next array of at least the armed size such a page right behind
// its end; every other array goes to the operators they stand in front of.
namespace {

std::atomic<size_t> g_guardAtLeast{0};
std::atomic<uint8_t*> g_guardedArray{nullptr};
uint8_t* g_guardedMap = nullptr;
size_t g_guardedMapBytes = 0;

template <class F>
F NextOperator(const char* mangledName) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, mangledName));
}

void GuardTheNextArrayOf(size_t bytes) { g_guardAtLeast.store(bytes); }

uint8_t* GuardedArray(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t body = (bytes + page - 1) / page * page;
  void* map = mmap(nullptr, body + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  auto* base = static_cast<uint8_t*>(map);
  if (mprotect(base + body, page, PROT_NONE) != 0) {
    munmap(map, body + page);
    return nullptr;
  }
  g_guardedMap = base;
  g_guardedMapBytes = body + page;
  g_guardedArray.store(base + body - bytes);
  return base + body - bytes;
}

bool FreeGuardedArray(void* p) {
  if (!p || p != g_guardedArray.load()) return false;
  munmap(g_guardedMap, g_guardedMapBytes);
  g_guardedArray.store(nullptr);
  return true;
}

}  // namespace

void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept {
  size_t armed = g_guardAtLeast.load();
  if (armed != 0 && bytes >= armed && g_guardAtLeast.compare_exchange_strong(armed, 0)) {
    if (uint8_t* array = GuardedArray(bytes)) return array;
  }
  static const auto next = NextOperator<void* (*)(std::size_t, const std::nothrow_t&) noexcept>("_ZnamRKSt9nothrow_t");
  return next(bytes, tag);
}

void operator delete[](void* p) noexcept {
  if (FreeGuardedArray(p)) return;
  static const auto next = NextOperator<void (*)(void*) noexcept>("_ZdaPv");
  next(p);
}

void operator delete[](void* p, std::size_t bytes) noexcept {
  if (FreeGuardedArray(p)) return;
  static const auto next = NextOperator<void (*)(void*, std::size_t) noexcept>("_ZdaPvm");
  next(p, bytes);
}

using picture_test::Bgr;
using picture_test::Near;

namespace {

// The engine's getter: the output channel read at the asked size, 24 bits.
class ChannelGetter : public IVideoDataGetter {
 public:
  explicit ChannelGetter(CShmVideoChannel* channel) : channel_(channel) {}
  bool IsVideoReady() override { return false; }
  void GetVideoData(void* buffer, unsigned* sizeOut, unsigned* width, unsigned* height) override {
    if (!channel_) return;
    channel_->Read(buffer, *width, *height, 24);
    *sizeOut = *width * *height * 3;
  }
  void GetVideoDataAnySize(void* buffer, unsigned* sizeOut) override {
    unsigned w = 0, h = 0;
    GetVideoData(buffer, sizeOut, &w, &h);
  }

 private:
  CShmVideoChannel* channel_;
};

std::wstring ChannelName() {
  static std::atomic<int> counter{0};
  return L"SNAPSHOT_TEST_" + std::to_wstring(getpid()) + L"_" + std::to_wstring(counter++);
}

// Four quadrants of distinct colours and a gradient column, so a flip, a shift or a scale that
// cropped would show.
Bgr Pattern(int x, int y, int w, int h) {
  const bool right = x >= w / 2, bottom = y >= h / 2;
  Bgr c = !right && !bottom  ? Bgr{200, 30, 20}
          : right && !bottom ? Bgr{20, 190, 40}
          : !right           ? Bgr{30, 40, 210}
                             : Bgr{220, 220, 30};
  if (x < 8) c = Bgr{static_cast<uint8_t>(y % 256), 0, 0};
  return c;
}

std::vector<uint8_t> PatternFrame(int w, int h) {
  const size_t stride = ShmFrameStride(w, 24);
  std::vector<uint8_t> frame(stride * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Bgr c = Pattern(x, y, w, h);
      uint8_t* p = &frame[(h - 1 - y) * stride + x * 3];  // bottom-up rows
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  return frame;
}

Bgr PixelOf(CImage& img, int x, int y) {
  const auto* p = static_cast<const uint8_t*>(img.GetPixelAddress(x, y));
  return Bgr{p[0], p[1], p[2]};
}

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(channel_.Open(ChannelName().c_str(), nullptr, kWidth, kHeight), 1);
    frame_ = PatternFrame(kWidth, kHeight);
    channel_.Write(frame_.data(), kWidth, kHeight, 24);
  }

  static constexpr int kWidth = 322;  // rows padded to 4 bytes
  static constexpr int kHeight = 242;
  CShmVideoChannel channel_;
  ChannelGetter getter_{&channel_};
  std::vector<uint8_t> frame_;
  TempFolder dir_;
  CSorvelSnapshot snapshot_;
};

TEST_F(SnapshotTest, AtOutputSizeLosslessFormatsHoldTheExactPicture) {
  for (const char* name : {"shot.png", "shot.bmp", "shot.tif"}) {
    SCOPED_TRACE(name);
    const std::wstring path = Utf8ToWide(dir_ / name);
    ASSERT_TRUE(snapshot_.Capture(path.c_str(), kWidth, kHeight, &getter_, kWidth, kHeight));
    if (std::string(name).ends_with(".tif")) {
      // No decoder of ours reads TIFF; its header and size tell it is one.
      const auto bytes = std::filesystem::file_size(std::filesystem::path(WideToUtf8(path)));
      EXPECT_GT(bytes, static_cast<uintmax_t>(kWidth * kHeight * 3));
      continue;
    }
    CImage back;
    ASSERT_EQ(back.Load(path.c_str()), S_OK);
    ASSERT_EQ(back.GetWidth(), kWidth);
    ASSERT_EQ(back.GetHeight(), kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) ASSERT_EQ(PixelOf(back, x, y), Pattern(x, y, kWidth, kHeight)) << x << "," << y;
  }
}

TEST_F(SnapshotTest, ScaledJpegHasTheRequestedSizeAndTheQuadrants) {
  const std::wstring path = Utf8ToWide(dir_ / "cover.JPG");
  ASSERT_TRUE(snapshot_.Capture(path.c_str(), 160, 90, &getter_, kWidth, kHeight));
  CImage back;
  ASSERT_EQ(back.Load(path.c_str()), S_OK);
  EXPECT_EQ(back.GetWidth(), 160);
  EXPECT_EQ(back.GetHeight(), 90);
  EXPECT_EQ(back.GetBPP(), 24);
  std::ifstream in(WideToUtf8(path), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xD8);
  // Quadrant centres of the scaled picture: top-left, top-right, bottom-left, bottom-right.
  EXPECT_TRUE(Near(PixelOf(back, 40, 22), Bgr{200, 30, 20}, 24)) << PixelOf(back, 40, 22);
  EXPECT_TRUE(Near(PixelOf(back, 120, 22), Bgr{20, 190, 40}, 24)) << PixelOf(back, 120, 22);
  EXPECT_TRUE(Near(PixelOf(back, 40, 67), Bgr{30, 40, 210}, 24)) << PixelOf(back, 40, 67);
  EXPECT_TRUE(Near(PixelOf(back, 120, 67), Bgr{220, 220, 30}, 24)) << PixelOf(back, 120, 67);
}

TEST_F(SnapshotTest, OutputLargerThanEightMebibytesIsTakenWhole) {
  // 2048 x 1536 x 3 bytes passes the old fixed 8 MiB buffer; the sanitizer build sees any overrun.
  const std::wstring path = Utf8ToWide(dir_ / "big.png");
  ASSERT_TRUE(snapshot_.Capture(path.c_str(), 2048, 1536, &getter_, 2048, 1536));
  CImage back;
  ASSERT_EQ(back.Load(path.c_str()), S_OK);
  EXPECT_EQ(back.GetWidth(), 2048);
  EXPECT_EQ(back.GetHeight(), 1536);
  // The channel scaled its 322 x 242 picture up: the bottom-right quadrant is yellow.
  EXPECT_TRUE(Near(PixelOf(back, 1800, 1400), Bgr{220, 220, 30}, 16)) << PixelOf(back, 1800, 1400);
}

// Output sizes whose rows need no padding and some that do, scaled down and up, each with a page
// that cannot be read right behind the buffer the snapshot scales from.
TEST(SnapshotScaler, ReadsNothingPastTheSnapshotsBuffer) {
  struct Case {
    int outputWidth, outputHeight, width, height;
  };
  // In a child, which a read past the buffer ends; its channel and folder are its own and go before
  // it exits (a child skips the fixtures' destructors).
  auto scenario = []() -> std::string {
    TempFolder dir;
    CShmVideoChannel channel;
    if (channel.Open(ChannelName().c_str(), nullptr, 322, 242) != 1) return "no channel\n";
    const std::vector<uint8_t> picture = PatternFrame(322, 242);
    channel.Write(picture.data(), 322, 242, 24);
    ChannelGetter getter(&channel);
    CSorvelSnapshot snapshot;
    std::string wrong;
    for (const Case c : {Case{640, 360, 320, 180}, Case{641, 360, 160, 90}, Case{642, 360, 1280, 720},
                         Case{643, 360, 96, 54}, Case{540, 960, 270, 480}}) {
      const std::wstring path = Utf8ToWide(dir / "guarded.bmp");
      GuardTheNextArrayOf(ShmFrameStride(c.outputWidth, 24) * c.outputHeight);
      CImage back;
      if (!snapshot.Capture(path.c_str(), c.width, c.height, &getter, c.outputWidth, c.outputHeight) ||
          back.Load(path.c_str()) != S_OK || back.GetWidth() != c.width || back.GetHeight() != c.height ||
          !Near(PixelOf(back, c.width * 3 / 4, c.height - 2), Bgr{220, 220, 30}, 24))
        wrong += std::to_string(c.outputWidth) + "x" + std::to_string(c.outputHeight) + " not saved whole\n";
    }
    return wrong;
  };
  ExpectInAChild(scenario);
}

TEST_F(SnapshotTest, FailuresWriteNothing) {
  struct Case {
    const char* file;
    int width, height;
    bool withSource;
    int outputWidth, outputHeight;
  };
  const Case cases[] = {
      {"unknown.xyz", kWidth, kHeight, true, kWidth, kHeight},  // no encoder for the extension
      {"noext", kWidth, kHeight, true, kWidth, kHeight},
      {"zero.png", 0, kHeight, true, kWidth, kHeight},
      {"negative.png", kWidth, -3, true, kWidth, kHeight},
      {"nosource.png", kWidth, kHeight, false, kWidth, kHeight},
      {"nooutput.png", kWidth, kHeight, true, 0, kHeight},
      {"huge.png", 100000, 100000, true, kWidth, kHeight},
      {"missing-folder/shot.png", kWidth, kHeight, true, kWidth, kHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::wstring path = Utf8ToWide(dir_ / c.file);
    EXPECT_FALSE(snapshot_.Capture(path.c_str(), c.width, c.height, c.withSource ? &getter_ : nullptr, c.outputWidth,
                                   c.outputHeight));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(WideToUtf8(path))));
  }
  const uint8_t notABmp[64] = {'B', 'M', 1, 2, 3};
  EXPECT_FALSE(snapshot_.SaveImage(notABmp, sizeof(notABmp), Utf8ToWide(dir_ / "garbage.png").c_str()));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_ / "garbage.png")));
}

TEST_F(SnapshotTest, AGetterThatDeliversNothingFails) {
  ChannelGetter empty(nullptr);
  const std::wstring path = Utf8ToWide(dir_ / "empty.png");
  EXPECT_FALSE(snapshot_.Capture(path.c_str(), kWidth, kHeight, &empty, kWidth, kHeight));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(WideToUtf8(path))));
}

TEST(SnapshotDefaultPicture, BeforeAnyProducerTheDefaultPictureIsSaved) {
  TempFolder dir;
  const std::wstring defaultPicture = Utf8ToWide(dir / "default.png");
  ASSERT_TRUE(picture_test::WriteSolid(defaultPicture, 64, 48, Bgr{90, 100, 110}));
  CShmVideoChannel channel;
  ASSERT_EQ(channel.Open(ChannelName().c_str(), defaultPicture.c_str(), 64, 48), 1);
  ChannelGetter getter(&channel);
  CSorvelSnapshot snapshot;
  const std::wstring path = Utf8ToWide(dir / "first.bmp");
  ASSERT_TRUE(snapshot.Capture(path.c_str(), 64, 48, &getter, 64, 48));
  CImage back;
  ASSERT_EQ(back.Load(path.c_str()), S_OK);
  for (int y = 0; y < 48; y += 7)
    for (int x = 0; x < 64; x += 9) ASSERT_EQ(PixelOf(back, x, y), (Bgr{90, 100, 110})) << x << "," << y;
}

TEST(SnapshotLifetime, DestructionSaysSoOnTheDebuggerOutput) {
  audiotest::DebugCapture debug;
  { CSorvelSnapshot snapshot; }
  EXPECT_TRUE(debug.Has("==Destruct CSorvelSnapshot==\r\n"));
}

}  // namespace
