// The preview renderer on a real X11 preview window (Xvfb, Mesa): both paths read back from the X
// server, scaling to the window, resizes between frames, and hidden or minimised windows.
#include <barrier>

#include "core/gl/COpenGLManager.h"
#include "core/gl/CRenderer.h"
#include "shadeworks/CProcessorFactory.h"
#include "tests/test_preview_support.h"

using namespace preview_test;

namespace {

// Colours are 0xRRGGBB with the top byte left zero, the form in which the pixels read back are
// compared.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Top half red, bottom half blue, and a green pixel in the top-left corner, so a picture turned
// upside down or mirrored shows.
uint32_t Halves(int width, int height, int x, int y) {
  (void)width;
  // The corner is tested before the halves because (0, 0) also lies in the top half and would
  // otherwise come out red.
  if (x == 0 && y == 0) return kGreen;
  // Rows count from the top: with a height of 48, rows 0 to 23 are red and 24 to 47 blue.
  return y < height / 2 ? kRed : kBlue;
}

// Fixture with a 64 x 48 preview window. The renderer borrows the window and the manager's device
// context, so it is built last and torn down first.
class PreviewRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    windows_ = std::make_unique<PreviewWindows>(64, 48);
    ASSERT_NE(Win32GetXWindow(windows_->preview()), 0u) << "no X display (run under xvfb-run)";
    RunOnThread([&] { manager_ = std::make_unique<COpenGLManager>(windows_->preview()); });
    ASSERT_NE(manager_->GetContext(1), nullptr) << "no GL";
    renderer_ = std::make_unique<CRenderer>(windows_->preview(), manager_->GetDeviceContext());
  }
  // This also runs when an assertion in SetUp has failed. Members not built by then are still
  // null, and resetting them does nothing.
  void TearDown() override {
    renderer_.reset();
    RunOnThread([&] { manager_.reset(); });
    windows_.reset();
  }
  HWND preview() const { return windows_->preview(); }
  // The frame path draws and the server shows exactly the expected picture.
  void ExpectShown(int width, int height, const std::vector<uint32_t>& expected) {
    // The wait ends on an exact match. The comparison after it makes a picture that never matched
    // fail the test.
    const auto shown = x_.PictureWhen(preview(), width, height, [&](const auto& p) { return p == expected; });
    EXPECT_EQ(shown, expected);
  }

  XView x_;
  std::unique_ptr<PreviewWindows> windows_;
  std::unique_ptr<COpenGLManager> manager_;
  std::unique_ptr<CRenderer> renderer_;
};

TEST_F(PreviewRenderer, FrameOfTheWindowsSizeIsCopiedAsItIs) {
  auto colour = [](int x, int y) { return Halves(64, 48, x, y); };
  const auto picture = BottomUpPicture(64, 48, colour);
  renderer_->RenderFrame(picture.data(), 64, 48);
  ExpectShown(64, 48, Expected(64, 48, colour));
}

TEST_F(PreviewRenderer, LargerFrameIsScaledToTheWindowAndResizesTakeEffectOnTheNextFrame) {
  // 540 x 960 into 270 x 480: quadrants red, green / blue, white.
  ASSERT_TRUE(MoveWindow(preview(), 0, 80, 270, 480, FALSE));
  // Positions are in the source picture, twice the window's in each direction. Window pixel (134,
  // 230) covers source columns 268 and 269 and rows 460 and 461, so it is the last red column
  // before green starts at 270.
  auto quadrants = [](int x, int y) {
    if (y < 480) return x < 270 ? kRed : kGreen;
    return x < 270 ? kBlue : kWhite;
  };
  const auto big = BottomUpPicture(540, 960, quadrants);
  renderer_->RenderFrame(big.data(), 540, 960);
  const struct {
    int x, y;
    uint32_t colour;
  } samples[] = {{0, 0, kRed},    {134, 230, kRed}, {269, 0, kGreen},   {200, 100, kGreen},
                 {0, 479, kBlue}, {60, 300, kBlue}, {269, 479, kWhite}, {200, 400, kWhite}};
  auto matches = [&](const std::vector<uint32_t>& p) {
    for (const auto& s : samples) {
      // Scaled pixels get a margin of 8, while the unscaled pictures must match exactly.
      if (!Near(p[static_cast<size_t>(s.y) * 270 + s.x], s.colour, 8)) return false;
    }
    return true;
  };
  const auto shown = x_.PictureWhen(preview(), 270, 480, matches);
  // Stops the test before the loop below can index into a picture that is empty or too short.
  ASSERT_EQ(shown.size(), 270u * 480u);
  for (const auto& s : samples) {
    EXPECT_TRUE(Near(shown[static_cast<size_t>(s.y) * 270 + s.x], s.colour, 8))
        << s.x << "," << s.y << " shows " << std::hex << shown[static_cast<size_t>(s.y) * 270 + s.x];
  }

  // The next frame takes the new size of the window.
  ASSERT_TRUE(MoveWindow(preview(), 0, 80, 32, 24, FALSE));
  auto halves = [](int x, int y) { return Halves(32, 24, x, y); };
  const auto small = BottomUpPicture(32, 24, halves);
  renderer_->RenderFrame(small.data(), 32, 24);
  ExpectShown(32, 24, Expected(32, 24, halves));
  ASSERT_TRUE(MoveWindow(preview(), 0, 80, 64, 48, FALSE));
  renderer_->RenderFrame(small.data(), 32, 24);  // doubled: every source pixel becomes 2 x 2
  // Index 63 is the right end of the top row. It comes from source pixel (31, 0), clear of the
  // green corner, which doubling spreads over (0, 0) to (1, 1).
  const auto doubled = x_.PictureWhen(preview(), 64, 48, [](const auto& p) { return Near(p[63 * 1], kRed, 8); });
  ASSERT_EQ(doubled.size(), 64u * 48u);
  // Row 10, column 40 comes from source pixel (20, 5), above the split at row 12. Row 40, column
  // 10 on the next line comes from (5, 20), below it.
  EXPECT_TRUE(Near(doubled[10 * 64 + 40], kRed, 8));
  EXPECT_TRUE(Near(doubled[40 * 64 + 10], kBlue, 8));
}

TEST_F(PreviewRenderer, TextureIsDrawnOverTheWindowAndPresentedWhileTheBeautyContextIsCurrentToo) {
  auto colour = [](int x, int y) { return Halves(64, 48, x, y); };
  const auto picture = BottomUpPicture(64, 48, colour);
  HDC dc = manager_->GetDeviceContext();
  const unsigned long swapsBefore = WglGetSwapCount(dc);
  // The first barrier holds drawing back until both contexts are current on their own threads. The
  // second keeps context 0 current on its thread until drawing has ended.
  std::barrier bothCurrent(2), drawn(2);
  std::thread beauty([&] {
    EXPECT_TRUE(wglMakeCurrent(dc, manager_->GetContext(0)));
    bothCurrent.arrive_and_wait();
    drawn.arrive_and_wait();
    manager_->ReleaseContext(0);
  });
  // Everything that uses GL objects happens between making context 1 current and releasing it,
  // including Init and Uninit of the combiner.
  RunOnThread([&] {
    ASSERT_TRUE(wglMakeCurrent(dc, manager_->GetContext(1)));
    bothCurrent.arrive_and_wait();
    IGPUCombiner* combiner = CProcessorFactory::CreateCombiner();
    combiner->Init();
    std::vector<unsigned> textures;
    manager_->GetTextures(textures, 1);
    // The picture's rows go in bottom first, as the composed frame buffer holds them.
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    // A row takes 64 * 3 = 192 bytes, already a multiple of four, so this alignment adds no
    // padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 48, 0, GL_BGR, GL_UNSIGNED_BYTE, picture.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    renderer_->RenderTexture(textures[0], combiner);
    glFinish();
    renderer_->RenderTexture(textures[0], nullptr);  // no combiner: nothing
    combiner->Uninit();
    CProcessorFactory::DestroyCombiner(combiner);
    manager_->ReleaseContext(1);
  });
  drawn.arrive_and_wait();
  beauty.join();
  // Exactly one swap for two RenderTexture calls: the call without a combiner must not present.
  EXPECT_EQ(WglGetSwapCount(dc), swapsBefore + 1);
  const auto expected = Expected(64, 48, colour);
  const auto shown = x_.PictureWhen(preview(), 64, 48, [&](const auto& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      if (!Near(p[i], expected[i], 2)) return false;
    }
    return true;
  });
  ASSERT_EQ(shown.size(), expected.size());
  size_t wrong = 0;
  // Counting the misses gives one failure message instead of up to 3072.
  for (size_t i = 0; i < shown.size(); ++i) wrong += !Near(shown[i], expected[i], 2);
  EXPECT_EQ(wrong, 0u) << "top-left shows " << std::hex << shown[0] << ", bottom-left " << shown[47 * 64];
}

TEST_F(PreviewRenderer, HiddenOrMinimisedPreviewGetsNoDrawingAndNoSwap) {
  const auto picture = BottomUpPicture(64, 48, [](int, int) { return kWhite; });
  HDC dc = manager_->GetDeviceContext();
  IGPUCombiner* combiner = CProcessorFactory::CreateCombiner();
  // Tries both drawing paths and returns how many swaps they caused.
  auto drawAndCount = [&] {
    const unsigned long swaps = WglGetSwapCount(dc);
    renderer_->RenderFrame(picture.data(), 64, 48);
    RunOnThread([&] {
      ASSERT_TRUE(wglMakeCurrent(dc, manager_->GetContext(1)));
      renderer_->RenderTexture(1, combiner);
      // A context can be current on only one thread at a time, so it is let go here for the next
      // call to take.
      wglMakeCurrent(nullptr, nullptr);
    });
    return WglGetSwapCount(dc) - swaps;
  };
  auto drawnPixels = [&] {
    std::vector<uint32_t> pixels;
    Win32GetWindowPixels(preview(), &pixels, nullptr, nullptr);
    return pixels;
  };
  // Taken before anything is drawn, so a white frame that got through would show as a difference.
  const std::vector<uint32_t> untouched = drawnPixels();

  ShowWindow(preview(), SW_HIDE);
  EXPECT_EQ(drawAndCount(), 0u);
  EXPECT_EQ(drawnPixels(), untouched);
  ShowWindow(preview(), SW_SHOW);
  // The main window is minimised here, not the preview, which has just been shown again.
  ShowWindow(windows_->main(), SW_MINIMIZE);
  EXPECT_EQ(drawAndCount(), 0u);
  EXPECT_EQ(drawnPixels(), untouched);

  // Shown again, both paths draw.
  ShowWindow(windows_->main(), SW_RESTORE);
  renderer_->RenderFrame(picture.data(), 64, 48);
  EXPECT_EQ(drawnPixels(), std::vector<uint32_t>(64 * 48, kWhite));
  CProcessorFactory::DestroyCombiner(combiner);
}

}  // namespace
