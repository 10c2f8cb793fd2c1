// The GPU path of the pictures and of the source registry, on a real Mesa context.
#include <gtest/gtest.h>

#include "core/sources/CImagePlayerManager.h"
#include "core/sources/CSourceStreamsManager.h"
#include "partner_streams/ELayoutMode.h"
#include "tests/test_picture_support.h"
#include "texelcore/CGLObjectFactory.h"

using namespace picture_test;

namespace {

constexpr Bgr kRed{0, 0, 255}, kBlue{255, 0, 0};

class PictureTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GLContext::Get().ok) << "no GL context (run under xvfb-run)";
    pbo = CGLObjectFactory::CreatePBO(PBO_UNPACK, 24);
    pbo->Init(16, 16);
  }
  void TearDown() override { CGLObjectFactory::DestroyPBO(pbo); }

  IPBO* pbo = nullptr;
  TempFolder folder;
  MainWindow window;
};

TEST_F(PictureTextureTest, PictureIsUploadedOnceAfterEachReadAndSurvivesAFailedRead) {
  const std::wstring rgb = Utf8ToWide(folder / "rgb.png"), rgba = Utf8ToWide(folder / "rgba.png");
  // 7 x 3: rows of 21 bytes, padded to 24 in the texture; top row red, the rest blue.
  ASSERT_TRUE(WritePicture(rgb, 7, 3, 24, [](int, int y) { return y == 0 ? kRed : kBlue; }));
  ASSERT_TRUE(WritePicture(
      rgba, 5, 3, 32, [](int, int y) { return y == 0 ? kBlue : kRed; }, [](int, int) { return 0; }));
  CImagePlayerManager pictures(window.hwnd());
  pictures.Open(101, rgb.c_str());
  unsigned texture = 0;
  SIZE size{};
  ASSERT_TRUE(WaitFor([&] { return pictures.GetTexture(101, &texture, pbo, &size) == S_OK; }));
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(size.cx, 7);
  EXPECT_EQ(size.cy, 3);
  CFrameBuffer read = TextureFrame(texture);
  ASSERT_EQ(read.width, 7);
  EXPECT_EQ(PixelAt(read, 6, 0), kRed);
  EXPECT_EQ(PixelAt(read, 0, 2), kBlue);

  // A 32-bit picture of odd width arrives without shear, its alpha dropped.
  pictures.ChangePath(101, rgba.c_str());
  ASSERT_TRUE(WaitFor([&] { return pictures.GetTexture(101, &texture, pbo, &size) == S_OK && size.cx == 5; }));
  read = TextureFrame(texture);
  EXPECT_EQ(PixelAt(read, 4, 0), kBlue);
  EXPECT_EQ(PixelAt(read, 0, 1), kRed);
  EXPECT_EQ(PixelAt(read, 4, 2), kRed);

  // An unreadable file: the CPU path fails, the texture of the last read is still served.
  pictures.ChangePath(101, Utf8ToWide(folder / "gone.png").c_str());
  CFrameBuffer frame;
  MakeFrame(&frame, 5, 3);
  const RECT rect{0, 0, 5, 3};
  ASSERT_TRUE(WaitFor([&] { return pictures.DrawToRect(101, &frame, &rect) == E_FAIL; }));
  unsigned again = 0;
  EXPECT_EQ(pictures.GetTexture(101, &again, pbo, &size), S_OK);
  EXPECT_EQ(again, texture);
  EXPECT_EQ(size.cx, 5);

  // Releasing the GL objects drops the texture; the next request makes a new one.
  pictures.ReleaseGLResources();
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_EQ(pictures.GetTexture(101, &again, pbo, &size), S_OK);
  EXPECT_NE(again, 0u);
  EXPECT_TRUE(glIsTexture(again));
  pictures.ReleaseGLResources();
}

TEST_F(PictureTextureTest, RegistryDrawsTheFallbackOfEachLayoutMode) {
  CSourceStreamsManager registry(window.hwnd());
  // Portrait defaults, with 51 cropped to its top-left quarter: its size tells it apart from 50.
  ASSERT_TRUE(registry.LoadDefaultPictures(0));
  const RECT crop{0, 0, 270, 480};
  const SIZE full{540, 960};
  registry.SetDefaultPictureCrop(&crop, &full);
  struct Case {
    int mode;
    LONG width, height;
  };
  for (const Case& c : {Case{LAYOUT_FULL, 540, 960}, Case{LAYOUT_HALF, 270, 480}, Case{LAYOUT_HALF70, 540, 960},
                        Case{LAYOUT_HALF80, 540, 960}, Case{LAYOUT_GAME_PORTRAIT, 1280, 720},
                        Case{LAYOUT_GAME_CAMERA2, 1280, 720}, Case{LAYOUT_CUSTOM, 540, 960}}) {
    SCOPED_TRACE(c.mode);
    registry.SetLayoutMode(c.mode);
    unsigned texture = 0;
    SIZE size{};
    int fit = 1;
    EXPECT_TRUE(WaitFor([&] {
      // Type 4 has no source: the mode's fallback stands in.
      EXPECT_TRUE(registry.RenderStreamTexture(4, &texture, pbo, nullptr, &size, &fit, true));
      return size.cx == c.width && size.cy == c.height;
    })) << size.cx
        << "x" << size.cy;
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(fit, 0);
  }

  // Fit of a picture: 1 for the main picture, 0 for one bound to an element.
  const std::wstring path = Utf8ToWide(folder / "red.png");
  ASSERT_TRUE(WriteSolid(path, 6, 4, kRed));
  registry.SetLayoutMode(LAYOUT_FULL);
  registry.OpenPicture(2, path.c_str());
  registry.OpenPicture(101, path.c_str());
  for (uint32_t id : {2u, 101u}) {
    unsigned texture = 0;
    SIZE size{};
    int fit = -1;
    ASSERT_TRUE(WaitFor([&] {
      registry.RenderStreamTexture(id, &texture, pbo, nullptr, &size, &fit, false);
      return size.cx == 6;
    }));
    EXPECT_EQ(fit, id == 2 ? 1 : 0);
    EXPECT_EQ(PixelAt(TextureFrame(texture), 3, 2), kRed);
  }
  registry.ReleaseGLResources();
}

}  // namespace
