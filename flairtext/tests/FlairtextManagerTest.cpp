/*
 * Exercises the subtitle manager through its public calls: starting, listing, limiting,
 * hit-testing, moving and drawing, in memory and in GL. Tests that inspect started subtitles first
 * wait until GetItems reports them, as they may not be listed the moment Start returns. Drawing
 * tests give each subtitle its own pure colour and count pixels to learn what reached the frame.
 */
#include <atomic>
#include <set>
#include <thread>

#include "CFlairtextManager.h"
#include "FlairtextTestSupport.h"
#include "GlTestSupport.h"
#include "shadeworks/CProcessorFactory.h"

namespace {

using flairtest::Text;
using flairtest::WaitFor;

// Starts a still text subtitle of key in group, drawn at base (x, y).
void StartText(IFlairtextManager* m, const wchar_t* key, const wchar_t* group, const wchar_t* text, int x, int y,
               uint32_t colour = 0xFFFFFF) {
  // The record is freed when this helper returns, so the manager must take what it needs from it
  // during Start.
  auto info = Text(text, RECT{0, 0, 400, 100}, colour);
  FlashPackageConfig object;
  object.subtitle = info.get();
  m->Start(key, group, &object, 1, x, y, false, 0);
}

// Counts up to eight items; a group without any makes GetItems fail and counts as 0.
unsigned Playing(IFlairtextManager* m, const wchar_t* group) {
  SubtitleItem items[8];
  unsigned count = 8;
  return m->GetItems(group, items, &count) ? count : 0;
}

TEST(FlairtextManagerTest, StartsLimitsListsAndHitTestsByGroup) {
  CFlairtextManager m;
  StartText(&m, L"w1", L"Widget", L"one", 0, 0);
  StartText(&m, L"w2", L"Widget", L"two two", 100, 0);
  StartText(&m, L"w3", L"widget", L"three three", 110, 0);
  StartText(&m, L"s1", L"Subtitle", L"other", 0, 0);
  // The three were started under "Widget" and "widget" and are queried as "WIDGET", so group names
  // must match regardless of case.
  ASSERT_TRUE(WaitFor([&] { return Playing(&m, L"WIDGET") == 3; }));

  // A second Start of a playing key changes nothing.
  StartText(&m, L"w1", L"Widget", L"moved", 50, 50);
  POINT base;
  ASSERT_TRUE(m.GetBasePt(L"w1", &base));
  EXPECT_EQ(base.x, 0);

  // *count is the capacity: two of three, oldest first.
  SubtitleItem items[3];
  unsigned count = 2;
  ASSERT_TRUE(m.GetItems(L"Widget", items, &count));
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(items[0].key, L"w1");
  EXPECT_STREQ(items[1].key, L"w2");
  EXPECT_EQ(items[1].bounds.left, 100);
  // A failed query must leave the caller's count alone, hence the arbitrary 7.
  count = 7;
  EXPECT_FALSE(m.GetItems(L"Scene", items, &count));
  EXPECT_EQ(count, 7u);
  EXPECT_FALSE(m.GetItems(nullptr, items, &count));

  // w2 and w3 both cover (115, 5): the later one wins.
  wchar_t key[260] = L"";
  RECT rect{};
  ASSERT_TRUE(m.HitTest(L"Widget", 115, 5, key, &rect));
  EXPECT_STREQ(key, L"w3");
  EXPECT_EQ(rect.left, 110);
  EXPECT_FALSE(m.HitTest(L"Widget", 5000, 5000, key, &rect));

  // All three started within the same second: the start order still decides who goes.
  m.Limit(L"Widget", 3);
  EXPECT_EQ(Playing(&m, L"Widget"), 3u);
  m.Limit(L"WIDGET", 2);
  count = 3;
  ASSERT_TRUE(m.GetItems(L"Widget", items, &count));
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(items[0].key, L"w2");
  EXPECT_STREQ(items[1].key, L"w3");
  // Zero empties the group but must not touch the other one.
  m.Limit(L"Widget", 0);
  EXPECT_EQ(Playing(&m, L"Widget"), 0u);
  EXPECT_EQ(Playing(&m, L"Subtitle"), 1u);
  m.Stop(L"s1");
  EXPECT_EQ(Playing(&m, L"Subtitle"), 0u);
}

TEST(FlairtextManagerTest, BasePointTextAndStyleByKey) {
  CFlairtextManager m;
  // An unknown key leaves a null entry; a later Start still creates its player.
  m.SetBasePt(L"k", 5, 5);
  m.SetText(L"k", Text(L"x", RECT{0, 0, 10, 10}, 0).get());
  BackgroundInfo panel;
  m.SetTextStyle(L"k", &panel);
  // Starts at 9 to show that a failed lookup still overwrites the point with 0.
  POINT base{9, 9};
  EXPECT_FALSE(m.GetBasePt(L"k", &base));
  EXPECT_EQ(base.x, 0);
  RECT rect;
  EXPECT_FALSE(m.SetOption(L"k", &rect));
  m.Stop(L"k");
  StartText(&m, L"k", L"Subtitle", L"abc", 20, 30);
  ASSERT_TRUE(WaitFor([&] { return Playing(&m, L"Subtitle") == 1; }));

  // SetOption is used here to read the bounds. The text box starts at (0, 0), so the rectangle's
  // corner equals the base point.
  ASSERT_TRUE(m.SetOption(L"k", &rect));
  EXPECT_EQ(rect.left, 20);
  EXPECT_EQ(rect.top, 30);
  const LONG narrow = rect.right - rect.left;
  m.SetBasePt(L"k", 200, 150);
  ASSERT_TRUE(m.SetOption(L"k", &rect));
  EXPECT_EQ(rect.left, 200);
  EXPECT_EQ(rect.top, 150);
  ASSERT_TRUE(m.GetBasePt(L"k", &base));
  EXPECT_EQ(base.x, 200);

  m.SetText(L"k", Text(L"abcabcabcabc", RECT{0, 0, 400, 100}, 0xFFFFFF).get());
  ASSERT_TRUE(m.SetOption(L"k", &rect));
  EXPECT_GT(rect.right - rect.left, narrow);
}

TEST(FlairtextManagerTest, DrawsOldestFirstIntoTheFrame) {
  CFlairtextManager m;
  // Both subtitles have the same text and place, so the later one must cover every pure red pixel
  // of the earlier one.
  StartText(&m, L"old", L"Subtitle", L"MMMM", 4, 4, 0xFF0000);
  StartText(&m, L"new", L"Subtitle", L"MMMM", 4, 4, 0x00FF00);
  ASSERT_TRUE(WaitFor([&] { return Playing(&m, L"Subtitle") == 2; }));
  const int w = 160, h = 60;
  // 160 x 3 = 480 bytes is already a multiple of 4, so the rows need no padding.
  std::vector<uint8_t> frame(size_t(w) * 3 * h, 0);
  m.RenderToBuffer(frame.data(), w, h, 1.0f);
  int green = 0, red = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = flairtest::Pixel24(frame, w, h, x, y);
      green += p == 0x00FF00;
      red += p == 0xFF0000;
    }
  EXPECT_GT(green, 20);
  EXPECT_EQ(red, 0);
}

// Four threads each start, change and stop their own key for 20 rounds while a fifth draws without
// pause. Limit acts on the shared group, so one thread may remove another's subtitle at any point,
// and the later calls on that key must cope.
TEST(FlairtextManagerTest, ControlFromSeveralThreadsWhileRendering) {
  CFlairtextManager m;
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&m, t] {
      const std::wstring key = L"k" + std::to_wstring(t);
      for (int i = 0; i < 20; ++i) {
        StartText(&m, key.c_str(), L"Subtitle", L"busy", 10 * t, 10);
        m.SetText(key.c_str(), Text(L"busier", RECT{0, 0, 300, 80}, 0xFFFF00).get());
        RECT r;
        m.SetOption(key.c_str(), &r);
        m.SetBasePt(key.c_str(), 5, 5);
        if (i % 5 == 4) m.Limit(L"Subtitle", 2);
        m.Stop(key.c_str());
      }
    });
  }
  std::thread renderer([&] {
    std::vector<uint8_t> frame(size_t(320) * 3 * 120);
    while (!done) m.RenderToBuffer(frame.data(), 320, 120, 1.0f);
  });
  // The workers are joined before done is set, so drawing overlaps all of their calls.
  for (std::thread& t : threads) t.join();
  done = true;
  renderer.join();
  // Every round ends with a Stop of the thread's own key, so nothing may be left.
  EXPECT_EQ(Playing(&m, L"Subtitle"), 0u);
}

class FlairtextManagerGLTest : public texeltest::GLTest {};

// Counts the texture names below 512 that exist in the current context. Only differences between
// two counts matter, since the context may hold other textures.
int LiveTextures() {
  int n = 0;
  for (GLuint name = 1; name < 512; ++name) n += glIsTexture(name) == GL_TRUE;
  return n;
}

TEST_F(FlairtextManagerGLTest, DrawsIntoTheBoundTargetAndReleasesWhatDisappears) {
  const int w = 160, h = 60;
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
  fbo->Bind(w, h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Taken after the target is created, so that whatever it owns is part of the baseline.
  const int before = LiveTextures();
  {
    CFlairtextManager m;
    StartText(&m, L"a", L"Subtitle", L"MMMM", 4, 4, 0x00FF00);
    StartText(&m, L"b", L"Subtitle", L"WW", 80, 30, 0x0000FF);
    ASSERT_TRUE(WaitFor([&] { return Playing(&m, L"Subtitle") == 2; }));
    m.RenderToTexture(w, h, 1.0f);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
    int green = 0, blue = 0;
    for (size_t i = 0; i < out.size(); i += 4) {
      // Bytes come back as B, G, R, A. The thresholds accept nearly pure colours and skip the
      // blended edges of the letters.
      green += out[i + 1] > 200 && out[i + 2] < 50;
      blue += out[i] > 200 && out[i + 1] < 50;
    }
    EXPECT_GT(green, 20);
    EXPECT_GT(blue, 10);
    // The green text sits in the top rows of the target: GL rows count from the bottom.
    int greenTop = 0;
    for (int y = h - 30; y < h; ++y)
      for (int x = 0; x < w; ++x) greenTop += out[(size_t(y) * w + x) * 4 + 1] > 200;
    EXPECT_GT(greenTop, 20);

    const int drawing = LiveTextures();
    EXPECT_GT(drawing, before);
    m.Stop(L"b");
    // Stop alone is not expected to free textures; the next draw on the GL thread releases those
    // of the stopped subtitle.
    m.RenderToTexture(w, h, 1.0f);
    EXPECT_LT(LiveTextures(), drawing);
    // Subtitle "a" is still playing here, yet its textures must go as well and bring the count
    // back to the baseline.
    m.ReleaseGLObjects();
    EXPECT_EQ(LiveTextures(), before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  fbo->Unbind();
  CGLObjectFactory::DestroyFBO(fbo);
}

}  // namespace
