/*
 * Drives the scene player, the virtual scene and the banner drawing with small movies and pictures
 * written to a temporary folder, and checks the results from outside. The player is followed
 * through its log lines, state and rectangle, since its objects advance while the test only waits.
 * The virtual scene is checked by reading its texture back, the banners by sampling pixels of a
 * 24-bit frame or a texture. Plain, distinct colours tell which picture or movie landed at a
 * sampled point.
 */
#include <GL/glew.h>

#include <algorithm>
#include <string>

#include "CFSObjsPlayer.h"
#include "CVirtualSceneManager.h"
#include "CWeirdSubtitleManager.h"
#include "FlairtextTestSupport.h"
#include "GlTestSupport.h"

namespace {

using flairtest::WaitFor;
using flairtest::WriteMovie;
using flairtest::WritePicture;

// Counts lines, not occurrences: a line holding the text twice adds one. The match is a plain
// substring, so "next=1" would also match "next=10"; the two-object lists here stay clear of that.
int CountLines(texeltest::LogCapture& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : log.Lines()) n += line.find(text) != std::string::npos;
  return n;
}

// One still Flash object of the movie, played once per round.
std::unique_ptr<FlashInfo> Flash(const std::wstring& path) {
  auto flash = std::make_unique<FlashInfo>();
  // wcsncpy adds no terminator when the path fills all 259 characters, so the last element is set
  // by hand.
  wcsncpy(flash->file, path.c_str(), 259);
  flash->file[259] = L'\0';
  flash->is_cyclically_playing = false;
  flash->moving_info.moving_rect = RECT{0, 0, 100, 100};
  return flash;
}

TEST(FlairtextPlayerTest, PlaysObjectsInTurnAndEndsOrWrapsAfterThePause) {
  TempFolder dir;
  // At 50 frames a second the first object finishes after 200 ms, the second after 100 ms. Every
  // movie runs from the start, so the shorter second one ends first while it still waits its turn.
  auto first = Flash(WriteMovie(dir, "a.swf", 16, 16, 50, 10));
  auto second = Flash(WriteMovie(dir, "b.swf", 16, 16, 50, 5));
  FlashPackageConfig objects[2];
  // The config holds a bare pointer; first and second keep ownership and outlive both players.
  objects[0].flash = first.get();
  objects[0].playTimes = 1;
  objects[1].flash = second.get();
  objects[1].playTimes = 1;
  texeltest::LogCapture log;
  {
    CFSObjsPlayer player;
    const uint64_t t0 = GetTickCount64();
    player.Start(L"Scene", objects, 2, 0, 0, false, 0);
    ASSERT_TRUE(WaitFor([&] { return CountLines(log, "next=1") == 1; }));
    EXPECT_GE(GetTickCount64() - t0, 190u);  // not before the first movie's frames have played
    ASSERT_TRUE(WaitFor([&] { return CountLines(log, "next=2") == 1; }));
    // Longer than the first movie's 200 ms, so a wrongly repeated round would have logged a second
    // "next=1" by now.
    Sleep(300);
    EXPECT_EQ(CountLines(log, "next=1"), 1);  // no loop: the subtitle has ended
    EXPECT_EQ(CountLines(log, "next=3"), 0);
    player.Stop();
    EXPECT_EQ(player.GetState(), 0);
  }
  // The waits below expect exact totals, so the lines of the first player must not be counted.
  log.Clear();
  {
    CFSObjsPlayer player;
    player.Start(L"Scene", objects, 2, 0, 0, true, 250);
    // After the second object and the pause, the first plays again.
    ASSERT_TRUE(WaitFor([&] { return CountLines(log, "next=1") == 2; }));
    // WaitFor polls about every 5 ms while rounds lie hundreds of milliseconds apart, so the exact
    // count of 2 is not stepped over.
    ASSERT_TRUE(WaitFor([&] { return CountLines(log, "next=2") == 2; }));
    player.Stop();  // most likely inside the pause: it must cut it short and end every thread
    const int lines = int(log.Lines().size());
    // Outlasts the 250 ms pause, so a thread still waiting in it would wake within this time.
    Sleep(400);
    EXPECT_EQ(int(log.Lines().size()), lines);
  }
}

TEST(FlairtextPlayerTest, MissingOrMalformedMoviesLeaveTheSubtitleSilent) {
  TempFolder dir;
  auto good = Flash(WriteMovie(dir, "good.swf", 16, 16, 50, 5));
  const std::vector<std::wstring> bad = {std::filesystem::path(dir.Write("bad.swf", "not a movie at all")).wstring(),
                                         L"missing.swf", WriteMovie(dir, "empty.swf", 16, 16, 50, 0)};
  // The good movie comes first each time, yet one broken entry after it must keep the whole list
  // from playing. The three cases are a file that is no movie, a path that does not exist and a
  // movie with no frames.
  for (const std::wstring& path : bad) {
    auto broken = Flash(path);
    FlashPackageConfig objects[2];
    objects[0].flash = good.get();
    objects[1].flash = broken.get();
    CFSObjsPlayer player;
    player.Start(L"Scene", objects, 2, 0, 0, true, 0);
    Sleep(50);
    EXPECT_EQ(player.GetState(), 0);
    RECT r;
    EXPECT_FALSE(player.GetRect(&r, 1.0f));
  }
}

TEST(FlairtextPlayerTest, LoopingMovieKeepsPlaying) {
  TempFolder dir;
  auto flash = Flash(WriteMovie(dir, "loop.swf", 16, 16, 50, 5));
  flash->is_cyclically_playing = true;
  FlashPackageConfig object;
  object.flash = flash.get();
  object.playTimes = 0;
  CFSObjsPlayer player;
  player.Start(L"Scene", &object, 1, 0, 0, true, 0);
  ASSERT_TRUE(WaitFor([&] { return player.GetState() == 2; }));
  Sleep(350);  // more than three passes of the movie
  EXPECT_EQ(player.GetState(), 2);
  RECT r;
  ASSERT_TRUE(player.GetRect(&r, 1.0f));
  // The width is the movie's own 16 pixels, not the 100 of the moving rectangle.
  EXPECT_EQ(r.right - r.left, 16);
}

class VirtualSceneTest : public texeltest::GLTest {};

TEST_F(VirtualSceneTest, PlaysAMovieIntoItsTexture) {
  TempFolder dir;
  // 300 frames at 30 a second last 10 seconds, so neither movie is meant to run out during the
  // checks.
  const std::wstring red = WriteMovie(dir, "red.swf", 8, 4, 30, 300, 0xFF0000);
  const std::wstring blue = WriteMovie(dir, "blue.swf", 8, 4, 30, 300, 0x0000FF);
  CVirtualSceneManager scene;
  EXPECT_EQ(scene.GetTexture(), 0u);
  scene.Play(L"nowhere.swf", 0);
  EXPECT_FALSE(scene.IsPlaying());
  scene.Play(nullptr, 0);
  EXPECT_FALSE(scene.IsPlaying());

  // Updates first, because the texture name is still 0 before the first update. The buffer is
  // exactly 8 x 4 BGRA pixels, so it must change along with the movie size. Row 2, column 4 starts
  // at byte (2 * 8 + 4) * 4 = 80; bytes 82, 81 and 80 are red, green and blue, joined as 0xRRGGBB.
  auto centre = [&] {
    scene.UpdateTexture(0, 0);
    std::vector<uint8_t> pixels(8 * 4 * 4);
    glBindTexture(GL_TEXTURE_2D, scene.GetTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return uint32_t(pixels[(2 * 8 + 4) * 4 + 2]) << 16 | uint32_t(pixels[(2 * 8 + 4) * 4 + 1]) << 8 |
           pixels[(2 * 8 + 4) * 4];
  };
  scene.Play(red.c_str(), 0);
  ASSERT_TRUE(WaitFor([&] { return scene.IsPlaying(); }));
  EXPECT_EQ(centre(), 0xFF0000u);
  EXPECT_NE(scene.GetTexture(), 0u);
  // A missing file leaves the playing scene alone; Stop then Play reuses the host.
  scene.Play(L"nowhere.swf", 0);
  EXPECT_TRUE(scene.IsPlaying());
  scene.Stop();
  EXPECT_FALSE(scene.IsPlaying());
  scene.Play(blue.c_str(), 0);
  ASSERT_TRUE(WaitFor([&] { return scene.IsPlaying(); }));
  EXPECT_EQ(centre(), 0x0000FFu);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(WeirdSubtitleTest, LinkMicAndGameBannersDrawAtTheirPlaces) {
  TempFolder dir;
  const std::wstring p1 = WritePicture(dir, "p1.png", 10, 10, 32, 0x112233);
  const std::wstring p2 = WritePicture(dir, "p2.bmp", 10, 10, 24, 0x445566);
  CWeirdSubtitleManager m;
  const int w = 640, h = 120;
  // Rows of 640 * 3 = 1920 bytes are already a multiple of 4, so the size needs no row padding to
  // agree with Pixel24.
  std::vector<uint8_t> frame(size_t(w) * 3 * h, 0);
  const POINT origin{20, 10}, negative{-1, 10};
  m.SetLinkMicTexts(p1.c_str(), p2.c_str());
  m.RenderLinkMic(frame.data(), w, h, &origin);  // no layout yet
  EXPECT_EQ(flairtest::InkedPixels(frame), 0);
  m.SetLinkMicLayout(L"a", L"b", L"c", L"d", L"e", L"f");
  // The layout is set by now, so the negative x alone keeps the frame empty.
  m.RenderLinkMic(frame.data(), w, h, &negative);
  EXPECT_EQ(flairtest::InkedPixels(frame), 0);
  m.RenderLinkMic(frame.data(), w, h, &origin);
  // Positions count rows upwards from the bottom edge.
  EXPECT_EQ(flairtest::Pixel24(frame, w, h, 20 + 4 + 5, h - 1 - (10 + 22 + 5)), 0x112233u);
  // The pictures start 4 right and 22 up, and 216 right and 16 up, from the origin; the added 5
  // reaches the middle of their 10 x 10 pixels. Counted from the top, the samples are (29, 82) and
  // (241, 88).
  EXPECT_EQ(flairtest::Pixel24(frame, w, h, 20 + 216 + 5, h - 1 - (10 + 16 + 5)), 0x445566u);
  int textInk = 0;  // text 4 sits around x = origin + 460, y = origin + 5
  for (int x = 20 + 440; x < 20 + 480; ++x)
    for (int y = h - 1 - 40; y < h - 1 - 10; ++y) textInk += flairtest::Pixel24(frame, w, h, x, y) != 0;
  EXPECT_GT(textInk, 5);

  // Ink left from the first banner would spoil the empty-frame check below.
  std::fill(frame.begin(), frame.end(), 0);
  const std::wstring game = WritePicture(dir, "game.png", 20, 8, 24, 0x00FF00);
  m.SetCaddowGameText(game.c_str());
  m.RenderCaddowGame(frame.data(), w, h, &origin);  // texts unset: nothing
  EXPECT_EQ(flairtest::InkedPixels(frame), 0);
  m.SetCaddowGameLayout(L"Game", L"Player", 0);
  m.RenderCaddowGame(frame.data(), w, h, &origin);
  EXPECT_EQ(flairtest::Pixel24(frame, w, h, 20 + 1, h - 1 - (10 + 1)), 0x00FF00u);
  // InkedPixels counts non-zero bytes, and a pure green pixel has just one: the picture gives 20 *
  // 8 = 160. Passing 480 therefore takes ink from the texts as well.
  EXPECT_GT(flairtest::InkedPixels(frame), 20 * 8 * 3);
}

class TitleBannerTest : public texeltest::GLTest {};

TEST_F(TitleBannerTest, ComposesCapsAroundTheTitleOnCpuAndGpu) {
  TempFolder dir;
  const std::wstring cap = WritePicture(dir, "cap.bmp", 80, 60, 24, 0xFF0000);  // 24-bit: read as 3 bytes
  const std::wstring middle = WritePicture(dir, "middle.png", 600, 60, 32, 0x0000FF);
  CWeirdSubtitleManager m;
  IPBO* pbo = CGLObjectFactory::CreatePBO(PBO_UNPACK, 32);
  const unsigned texture = CGLObjectFactory::CreateTexture();
  // Starting at -1 tells sizes left untouched from sizes set to 0.
  int tw = -1, th = -1;
  m.SetBrameGameTitle(L"", 48);
  m.RenderBrameGameTexture(texture, &tw, &th, pbo);
  EXPECT_EQ(tw, -1);  // no title: untouched
  m.SetBrameGameTitle(L"Title", 48);
  m.RenderBrameGameTexture(texture, &tw, &th, pbo);
  EXPECT_EQ(tw, 0);  // no pictures yet
  EXPECT_EQ(th, 0);

  m.SetBrameGameTexts(cap.c_str(), middle.c_str());
  m.RenderBrameGameTexture(texture, &tw, &th, pbo);
  // The caps take 40 pixels at each end, so anything above 80 is room for the title. The buffer
  // and the sample positions below depend on this width, hence the assertion.
  ASSERT_GT(tw, 80);
  EXPECT_EQ(th, 60);
  std::vector<uint8_t> pixels(size_t(tw) * th * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // Packs a pixel as 0xAARRGGBB, so a single comparison covers opacity and colour.
  auto at = [&](int x, int y) {
    const uint8_t* p = &pixels[(size_t(y) * tw + x) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  EXPECT_EQ(at(2, 30), 0xFFFF0000u);       // left cap, opaque
  EXPECT_EQ(at(tw - 3, 30), 0xFFFF0000u);  // right cap
  EXPECT_EQ(at(41, 1), 0xFF0000FFu);       // middle strip beside the title
  // Between the caps, whatever is not the strip's blue counts as title ink; alpha is masked out.
  int titled = 0;
  for (int x = 40; x < tw - 40; ++x)
    for (int y = 0; y < th; ++y) titled += (at(x, y) & 0xFFFFFF) != 0x0000FF;
  EXPECT_GT(titled, 20);

  const int w = 400, h = 200;
  std::vector<uint8_t> frame(size_t(w) * 3 * h, 0);
  const RECT area{0, 100, 400, 200};
  m.DrawBrameGame(frame.data(), w, h, &area, 1.0f);
  // The banner is centred on x = 200, the middle of the area, so its left edge is at 200 - tw / 2
  // and 2 pixels further in lies the red cap. With tw = 200 that is x = 102.
  EXPECT_EQ(flairtest::Pixel24(frame, w, h, 200 - tw / 2 + 2, 150), 0xFF0000u);
  EXPECT_EQ(flairtest::Pixel24(frame, w, h, 200, 50), 0u);  // outside the area
  std::vector<uint8_t> half(size_t(w) * 3 * h, 0);
  m.DrawBrameGame(half.data(), w, h, &area, 0.5f);
  // Fewer non-zero bytes mean that less of the frame is covered, not that colours are dimmer: a
  // byte faded from 255 to 127 would still count.
  EXPECT_LT(flairtest::InkedPixels(half), flairtest::InkedPixels(frame));
  EXPECT_GT(flairtest::InkedPixels(half), 0);

  glDeleteTextures(1, &texture);
  CGLObjectFactory::DestroyPBO(pbo);
}

}  // namespace
