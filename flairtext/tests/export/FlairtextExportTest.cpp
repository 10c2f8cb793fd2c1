// The exported surface alone, through the shared library: the three managers are made and released
// by their exported functions and work through their interfaces.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "flairtext/IFlairtextManager.h"
#include "flairtext/IVirtualSceneManager.h"
#include "flairtext/IWeirdSubtitleManager.h"
#include "wgl/wgl.h"

namespace {

TEST(FlairtextExportTest, ManagersWorkThroughTheirInterfaces) {
  // Text rendering and the texture calls below need a current GL context, and a failed step here
  // ends the test before any manager is made.
  HDC dc = WglCreateHiddenDC(16, 16);
  HGLRC rc = dc ? wglCreateContext(dc) : nullptr;
  ASSERT_TRUE(rc && wglMakeCurrent(dc, rc) && WglInitGlew() == 0) << "no GL context (run under xvfb-run)";

  IFlairtextManager* manager = CreateFlairtextManager();
  ASSERT_NE(manager, nullptr);
  auto text = std::make_unique<SubtitleInfo>();
  wcscpy(text->text, L"Hello");
  text->font_info.font_color.color = 0xFFFFFF;
  text->moving_info.moving_rect = RECT{0, 0, 200, 60};
  FlashPackageConfig object;
  object.subtitle = text.get();
  // The category is given as "Subtitle" here and queried as "subtitle" below, so the lookup is
  // expected to ignore case.
  manager->Start(L"key", L"Subtitle", &object, 1, 10, 10, false, 0);
  object.subtitle = nullptr;

  SubtitleItem items[2];
  unsigned count = 2;
  bool playing = false;
  // Playback may begin some time after Start, so this polls up to 100 times with 10 ms pauses,
  // about one second in all.
  for (int i = 0; i < 100 && !playing; ++i) {
    // The count goes in as the array's capacity and comes back as the number of items, so it is
    // reset before each try.
    count = 2;
    playing = manager->GetItems(L"subtitle", items, &count);
    if (!playing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(playing);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(items[0].key, L"key");
  EXPECT_GT(items[0].bounds.right, items[0].bounds.left);

  // Three bytes per pixel: 64 * 32 * 3 = 6144, all zero, so a nonzero byte afterwards proves
  // something was drawn.
  std::vector<uint8_t> frame(64 * 32 * 3, 0);
  manager->RenderToBuffer(frame.data(), 64, 32, 1.0f);
  bool inked = false;
  for (uint8_t v : frame) inked = inked || v != 0;
  EXPECT_TRUE(inked);

  manager->RenderToTexture(64, 32, 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  manager->ReleaseGLObjects();
  DeleteFlairtextManager(manager);
  DeleteFlairtextManager(nullptr);

  IVirtualSceneManager* scene = CreateVirtualSceneManager();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetTexture(), 0u);
  scene->Play(L"missing.swf", 0);
  EXPECT_FALSE(scene->IsPlaying());
  DeleteVirtualSceneManager(scene);

  IWeirdSubtitleManager* banners = CreateWeirdSubtitleManager();
  ASSERT_NE(banners, nullptr);
  // The -1 is a marker: with an empty title the width must come back untouched.
  int w = -1, h = -1;
  banners->SetBrameGameTitle(L"", 48);
  banners->RenderBrameGameTexture(1, &w, &h, nullptr);
  EXPECT_EQ(w, -1);
  DeleteWeirdSubtitleManager(banners);

  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  WglReleaseDC(dc);
}

}  // namespace
