/*
 * Checks how pictures known by integer ids are opened, drawn into a CFrameBuffer, cropped, shared
 * and closed, and how an image file is loaded straight into such a buffer. Tests build a manager
 * on the handle of a test window, open pictures by path and compare single pixels of the frame. A
 * picture is not ready as soon as Open returns, so a test first polls with WaitFor or
 * DrawWhenReady and asserts exact results afterwards. Start and stop messages are read back from
 * the window. The last test needs no manager and calls LoadImageToFrameBuffer directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/sources/CImagePlayerManager.h"
#include "partner_streams/StreamsMessages.h"
#include "tests/test_picture_support.h"

using namespace picture_test;

namespace {

// Components run blue, green, red, so red is {0, 0, 255}.
constexpr Bgr kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255};
constexpr int kUserId = 101;

HRESULT Draw(CImagePlayerManager& pictures, int id, CFrameBuffer* frame, RECT rect) {
  return pictures.DrawToRect(id, frame, &rect);
}

// Waits until the player of id draws at width x height into a fresh frame; returns that frame.
bool DrawWhenReady(CImagePlayerManager& pictures, int id, CFrameBuffer* frame, RECT rect, int fit = 1) {
  // The result tells whether a draw succeeded before WaitFor gave up. The pixels land in the
  // caller's frame, which is not cleared between attempts, while the fit mode is written again
  // before each one.
  return WaitFor([&] {
    frame->fitMode = fit;
    return pictures.DrawToRect(id, frame, &rect) == S_OK;
  });
}

// The manager is a local of each test body, so it is destroyed before the window whose handle it
// was given and before the folder holding its pictures.
class ImagePlayerTest : public ::testing::Test {
 protected:
  TempFolder folder;
  MainWindow window;
};

TEST_F(ImagePlayerTest, OpenedPictureDrawsIntoTheFrameAndPostsItsStates) {
  const std::wstring path = Utf8ToWide(folder / "quarters.png");
  ASSERT_TRUE(WritePicture(path, 40, 20, 24, [](int x, int y) { return y < 10 ? kRed : kGreen; }));
  CImagePlayerManager pictures(window.hwnd());
  ASSERT_TRUE(pictures.Open(kUserId, path.c_str()));
  EXPECT_TRUE(pictures.IsPlaying(kUserId));

  CFrameBuffer frame;
  MakeFrame(&frame, 100, 100);
  // The rectangle is 40 x 20, the size of the picture, so colours must match exactly. Right and
  // bottom are exclusive: column 49 is the last one drawn and column 50 stays black.
  ASSERT_TRUE(DrawWhenReady(pictures, kUserId, &frame, RECT{10, 10, 50, 30}));
  EXPECT_EQ(PixelAt(frame, 10, 10), kRed);  // top half of the picture, at its own size
  EXPECT_EQ(PixelAt(frame, 49, 29), kGreen);
  EXPECT_EQ(PixelAt(frame, 9, 10), (Bgr{0, 0, 0})) << "nothing outside the rectangle";
  EXPECT_EQ(PixelAt(frame, 50, 29), (Bgr{0, 0, 0}));

  // Another width: a scaled copy, fitted whole.
  MakeFrame(&frame, 100, 100);
  // 80 x 40 keeps the 2:1 shape, so there are no bars. Scaling may alter colours slightly, hence
  // Near, and both samples stay far from the seam at row 20.
  ASSERT_EQ(Draw(pictures, kUserId, &frame, RECT{0, 0, 80, 40}), S_OK);
  EXPECT_TRUE(Near(PixelAt(frame, 5, 5), kRed));
  EXPECT_TRUE(Near(PixelAt(frame, 75, 35), kGreen));

  ASSERT_TRUE(pictures.Close(kUserId));
  EXPECT_FALSE(pictures.IsPlaying(kUserId));
  EXPECT_EQ(Draw(pictures, kUserId, &frame, RECT{0, 0, 40, 20}), E_FAIL)
      << "a stopped player draws nothing and is not replaced by the default picture";
  // The message carries 1 for the start and 0 for the stop; the draws in between add none.
  EXPECT_EQ(window.Take(UWM_STREAMS_IMAGE_STATE), (std::vector<WPARAM>{1, 0}));
}

TEST_F(ImagePlayerTest, ReservedPicturesPostNothingToTheMainWindowAndServeUnknownIds) {
  CImagePlayerManager pictures(window.hwnd());
  CFrameBuffer frame;
  MakeFrame(&frame, 54, 96);
  // An id without a player is served by picture 50, the default picture beside the executable.
  ASSERT_TRUE(DrawWhenReady(pictures, 999, &frame, RECT{0, 0, 54, 96}));
  EXPECT_TRUE(Near(PixelAt(frame, 27, 48), kDefaultGrey));
  EXPECT_TRUE(window.Take(UWM_STREAMS_IMAGE_STATE).empty());

  // Every reserved picture file is there and readable.
  for (int id : {50, 55, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66}) {
    SCOPED_TRACE(id);
    MakeFrame(&frame, 54, 96);
    EXPECT_TRUE(DrawWhenReady(pictures, id, &frame, RECT{0, 0, 54, 96}));
    wchar_t path[MAX_PATH];
    // A successful draw proves little here, because an id without a player is served by picture
    // 50. GetPath fails for such an id, so it shows that this one has a player of its own.
    ASSERT_TRUE(pictures.GetPath(id, path));
    // The search returns the smallest matching id, so this also requires that no lower id holds
    // the same file.
    EXPECT_EQ(pictures.FindByPath(path), id) << "reserved ids take part in the search by path";
  }
  wchar_t path[MAX_PATH];
  ASSERT_TRUE(pictures.GetPath(50, path));
  EXPECT_TRUE(std::wstring(path).ends_with(L"/Skin/img/Default.png"));
  EXPECT_FALSE(pictures.GetPath(51, path)) << "51 has no player until the portrait default is asked";
}

TEST_F(ImagePlayerTest, SharedPlayerStopsAtTheLastCloseAndPathChangesPostNothing) {
  const std::wstring red = Utf8ToWide(folder / "red.png"), green = Utf8ToWide(folder / "green.png");
  ASSERT_TRUE(WriteSolid(red, 8, 8, kRed));
  ASSERT_TRUE(WriteSolid(green, 8, 8, kGreen));
  CImagePlayerManager pictures(window.hwnd());
  pictures.Open(kUserId, red.c_str());
  CFrameBuffer frame;
  MakeFrame(&frame, 8, 8);
  ASSERT_TRUE(DrawWhenReady(pictures, kUserId, &frame, RECT{0, 0, 8, 8}));
  EXPECT_EQ(PixelAt(frame, 4, 4), kRed);

  // A second opener with another file: same player, no second thread or message, new picture soon.
  pictures.Open(kUserId, green.c_str());
  // A draw can still succeed with the red picture after the second Open, so the wait is for the
  // colour and the result of Draw is ignored.
  EXPECT_TRUE(WaitFor([&] {
    Draw(pictures, kUserId, &frame, RECT{0, 0, 8, 8});
    return PixelAt(frame, 4, 4) == kGreen;
  }));
  EXPECT_EQ(pictures.FindByPath(green.c_str()), kUserId);
  // 0 means no match: the second Open replaced the path of the shared player.
  EXPECT_EQ(pictures.FindByPath(red.c_str()), 0);

  // Close returns true only for the call that stops the player. After two opens the three closes
  // give false, true and false.
  EXPECT_FALSE(pictures.Close(kUserId)) << "the first opener still shows it";
  EXPECT_TRUE(pictures.IsPlaying(kUserId));
  EXPECT_TRUE(pictures.Close(kUserId));
  EXPECT_FALSE(pictures.Close(kUserId)) << "a close without an open does nothing";
  EXPECT_FALSE(pictures.Close(12345));
  EXPECT_EQ(window.Take(UWM_STREAMS_IMAGE_STATE), (std::vector<WPARAM>{1, 0}));

  // The buffer starts as "x", so the empty string below must have been written by GetPath. The
  // closed player still exists, which is why the call succeeds.
  wchar_t path[MAX_PATH] = L"x";
  EXPECT_TRUE(pictures.GetPath(kUserId, path));
  EXPECT_STREQ(path, L"") << "a closed player forgets its file";
  EXPECT_EQ(pictures.FindByPath(green.c_str()), 0);

  // The count was not driven below zero: two openers again share one player.
  pictures.Open(kUserId, red.c_str());
  pictures.Open(kUserId, red.c_str());
  // Had the one surplus close above taken the count to -1, two opens would bring it to 1 and this
  // close would stop the player.
  EXPECT_FALSE(pictures.Close(kUserId));
  EXPECT_TRUE(pictures.IsPlaying(kUserId));
}

TEST_F(ImagePlayerTest, UnreadableFileLeavesNoPictureAndIsLogged) {
  const std::wstring missing = Utf8ToWide(folder / "missing.png");
  const std::wstring broken = Utf8ToWide(folder / "broken.png");
  FILE* f = fopen(WideToUtf8(broken).c_str(), "wb");
  fputs("not a picture", f);
  fclose(f);
  // Declared before the manager, so it is in place before a picture is read and outlives the
  // manager.
  LogLines log;
  CImagePlayerManager pictures(window.hwnd());
  for (const std::wstring& path : {missing, broken}) {
    // Nothing is closed between the passes, so the second one changes the path of a running player
    // instead of starting it.
    pictures.Open(kUserId, path.c_str());
    // The log line marks the end of the failed read. Without this wait, E_FAIL below could merely
    // mean that the file had not been read yet.
    ASSERT_TRUE(WaitFor([&] { return log.Text().find(WideToUtf8(path)) != std::string::npos; }));
    EXPECT_NE(log.Text().find("CImagePlayer::ReadPictureFileData|failed load image '" + WideToUtf8(path) + "'"),
              std::string::npos)
        << log.Text();
    CFrameBuffer frame;
    MakeFrame(&frame, 16, 16);
    EXPECT_EQ(Draw(pictures, kUserId, &frame, RECT{0, 0, 16, 16}), E_FAIL);
  }
}

TEST_F(ImagePlayerTest, CropCutsThePictureAndBadCropsAreIgnored) {
  // Columns in quarters: red, green, blue, white.
  const std::wstring path = Utf8ToWide(folder / "columns.png");
  const Bgr quarters[4] = {kRed, kGreen, kBlue, kWhite};
  ASSERT_TRUE(WritePicture(path, 1000, 4, 24, [&](int x, int) { return quarters[x / 250]; }));
  CImagePlayerManager pictures(window.hwnd());
  // The crop works on id 51, the portrait default of layout mode 2.
  pictures.UseLandscapeDefault(0);
  // The portrait call above gives 51 the path of VDefault.png; this Open has to come after it to
  // put the columns in its place.
  pictures.Open(51, path.c_str());
  // The rectangle is measured against 1000 x 4, the size of the file, and keeps columns 250 to
  // 749: 500 pixels, half green and half blue.
  pictures.SetDefaultCrop(RECT{250, 0, 750, 4}, 1000, 4);
  CFrameBuffer frame;
  MakeFrame(&frame, 500, 4);
  // At 500 pixels the cropped picture is drawn at its own width: green then blue, exactly.
  ASSERT_TRUE(WaitFor([&] {
    // S_OK alone is not enough, as the draw may still show an earlier picture or the uncropped
    // columns, which begin with red.
    return Draw(pictures, 51, &frame, RECT{0, 0, 500, 4}) == S_OK && PixelAt(frame, 0, 0) == kGreen;
  }));
  // Frame column x shows picture column x + 250, so 249 is the last green column (499) and 250 the
  // first blue one (500).
  EXPECT_EQ(PixelAt(frame, 249, 2), kGreen);
  EXPECT_EQ(PixelAt(frame, 250, 2), kBlue);
  EXPECT_EQ(PixelAt(frame, 499, 3), kBlue);

  // A zero size or a rectangle with nothing inside the picture changes nothing.
  pictures.SetDefaultCrop(RECT{0, 0, 10, 10}, 0, 0);
  pictures.SetDefaultCrop(RECT{2000, 0, 3000, 4}, 1000, 4);
  // No change is expected, so there is nothing to poll for; the pause gives a wrongly accepted
  // crop time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  MakeFrame(&frame, 500, 4);
  ASSERT_EQ(Draw(pictures, 51, &frame, RECT{0, 0, 500, 4}), S_OK);
  EXPECT_EQ(PixelAt(frame, 0, 0), kGreen);

  // A rectangle reaching past the picture is clamped to it.
  pictures.SetDefaultCrop(RECT{-500, -10, 500, 40}, 1000, 4);
  // Clamped to {0, 0, 500, 4}, the crop holds columns 0 to 499, red then green. It is again 500
  // wide, so the edge pixels are exact.
  EXPECT_TRUE(WaitFor([&] {
    MakeFrame(&frame, 500, 4);
    return Draw(pictures, 51, &frame, RECT{0, 0, 500, 4}) == S_OK && PixelAt(frame, 0, 0) == kRed &&
           PixelAt(frame, 499, 0) == kGreen;
  }));
}

TEST_F(ImagePlayerTest, OneScaledCopyServesEveryRectangleOfTheSameWidth) {
  const std::wstring path = Utf8ToWide(folder / "red43.png");
  ASSERT_TRUE(WriteSolid(path, 640, 480, kRed));
  CImagePlayerManager pictures(window.hwnd());
  pictures.Open(kUserId, path.c_str());
  CFrameBuffer frame;
  MakeFrame(&frame, 320, 240);
  // 320 x 180, fitted whole: a 240-pixel-wide picture between black bars.
  ASSERT_TRUE(DrawWhenReady(pictures, kUserId, &frame, RECT{0, 0, 320, 180}));
  // 640 x 480 scaled by 180 / 480 becomes 240 x 180, which leaves (320 - 240) / 2 = 40 black
  // columns on each side. Column 5 lies in the left bar.
  EXPECT_EQ(PixelAt(frame, 5, 90), (Bgr{0, 0, 0}));
  EXPECT_TRUE(Near(PixelAt(frame, 160, 90), kRed));
  // 320 x 240 reuses that copy, bars included, instead of filling the rectangle with red.
  MakeFrame(&frame, 320, 240, 0x55);
  // The frame was filled with 0x55, so black at column 5 must come from the bar in the copy and
  // not from an untouched frame.
  ASSERT_EQ(Draw(pictures, kUserId, &frame, RECT{0, 0, 320, 240}), S_OK);
  EXPECT_EQ(PixelAt(frame, 5, 120), (Bgr{0, 0, 0}));
  EXPECT_TRUE(Near(PixelAt(frame, 160, 120), kRed));
}

TEST_F(ImagePlayerTest, DepthsAreConvertedAndAlphaBlendsOnlyAtTheOwnWidth) {
  CImagePlayerManager pictures(window.hwnd());
  CFrameBuffer frame;

  // 32 bits, odd width: alpha 0 on the left column, 255 elsewhere.
  const std::wstring rgba = Utf8ToWide(folder / "rgba.png");
  ASSERT_TRUE(WritePicture(
      rgba, 5, 3, 32, [](int, int) { return kBlue; }, [](int x, int) { return x == 0 ? 0 : 255; }));
  pictures.Open(kUserId, rgba.c_str());
  // The 0xFF fill makes the kept background white, distinct from the blue of the picture.
  MakeFrame(&frame, 5, 3, 0xFF);
  ASSERT_TRUE(DrawWhenReady(pictures, kUserId, &frame, RECT{0, 0, 5, 3}));
  EXPECT_EQ(PixelAt(frame, 0, 1), kWhite) << "transparent pixels keep the frame";
  EXPECT_EQ(PixelAt(frame, 4, 1), kBlue);
  // At another width the copy is 24-bit: every pixel blue, rows not sheared.
  MakeFrame(&frame, 15, 9, 0xFF);
  ASSERT_EQ(Draw(pictures, kUserId, &frame, RECT{0, 0, 15, 9}), S_OK);
  EXPECT_TRUE(Near(PixelAt(frame, 14, 8), kBlue));
  EXPECT_TRUE(Near(PixelAt(frame, 7, 0), kBlue));

  // Indexed pictures through their colour table: 8-bit grey ramp and 1-bit black and white.
  struct Case {
    const char* name;
    int bpp;
    // Byte written at the start of each row. At 8 bits it is the palette index of the first pixel;
    // at 1 bit it covers eight pixels, the leftmost in the highest bit, so 0x80 sets pixel 0
    // alone.
    uint8_t index;
    Bgr expected;
  };
  for (const Case& c : {Case{"grey.bmp", 8, 200, Bgr{200, 200, 200}}, Case{"mono.bmp", 1, 0x80, kWhite},
                        Case{"mono0.bmp", 1, 0x00, Bgr{0, 0, 0}}}) {
    SCOPED_TRACE(c.name);
    CImage image;
    ASSERT_TRUE(image.Create(8, 2, c.bpp));
    for (int y = 0; y < 2; ++y) *static_cast<uint8_t*>(image.GetPixelAddress(0, y)) = c.index;
    ASSERT_EQ(image.Save(Utf8ToWide(folder / c.name).c_str()), S_OK);
    pictures.Open(kUserId, Utf8ToWide(folder / c.name).c_str());
    // 0x33 matches none of the expected colours, so a pixel left undrawn cannot pass.
    MakeFrame(&frame, 8, 2, 0x33);
    // The id stays open from case to case, so a draw may still show the previous picture; only the
    // expected colour ends the wait.
    ASSERT_TRUE(WaitFor([&] {
      return Draw(pictures, kUserId, &frame, RECT{0, 0, 8, 2}) == S_OK && PixelAt(frame, 0, 0) == c.expected;
    })) << PixelAt(frame, 0, 0);
  }
}

TEST_F(ImagePlayerTest, PortraitDefaultsAndPathLimits) {
  CImagePlayerManager pictures(window.hwnd());
  wchar_t path[MAX_PATH];
  pictures.UseLandscapeDefault(1);
  EXPECT_FALSE(pictures.GetPath(51, path)) << "landscape leaves 51 as it was";
  pictures.UseLandscapeDefault(0);
  // The path buffer has no initial value, so it is read only after GetPath has succeeded.
  ASSERT_TRUE(
      WaitFor([&] { return pictures.GetPath(51, path) && std::wstring(path).ends_with(L"/Skin/img/VDefault.png"); }));
  ASSERT_TRUE(
      WaitFor([&] { return pictures.GetPath(50, path) && std::wstring(path).ends_with(L"/Skin/img/VDefault.png"); }));
  // The buffer still holds the path last read for 50, which 51 shares at this point.
  EXPECT_EQ(pictures.FindByPath(path), 50) << "the smallest id wins";
  // 50 now has two uses (construction and the portrait call): one close leaves it playing.
  EXPECT_FALSE(pictures.Close(50));
  EXPECT_TRUE(pictures.IsPlaying(50));
  // 51 was opened once, by the portrait call; the landscape call added no use, so the first close
  // stops it.
  EXPECT_TRUE(pictures.Close(51));

  // Paths are cut to 259 characters.
  const std::wstring longPath = Utf8ToWide(folder / (std::string(300, 'p') + ".png"));
  pictures.Open(kUserId, longPath.c_str());
  // GetPath can succeed with an empty path, so the first character is checked too. The file need
  // not exist, since only the stored path is examined.
  ASSERT_TRUE(WaitFor([&] { return pictures.GetPath(kUserId, path) && path[0] != 0; }));
  EXPECT_EQ(std::wstring(path), longPath.substr(0, 259));
}

TEST_F(ImagePlayerTest, UiAndOutputThreadsAtTheSameTime) {
  const std::wstring a = Utf8ToWide(folder / "a.png"), b = Utf8ToWide(folder / "b.png");
  ASSERT_TRUE(WriteSolid(a, 64, 36, kRed));
  ASSERT_TRUE(WriteSolid(b, 36, 64, kGreen));
  CImagePlayerManager pictures(window.hwnd());
  std::atomic<bool> stop{false};
  // Use no ASSERT macro between here and the join: a failed one returns from the test and destroys
  // a joinable thread, which terminates the process.
  std::thread output([&] {
    CFrameBuffer frame;
    MakeFrame(&frame, 320, 180);
    while (!stop.load()) {
      for (int id : {kUserId, kUserId + 1, 51, 50}) {
        // The left edge shifts with the id while the width stays 100: id 101 gives 3 to 103, id
        // 102 gives 4 to 104.
        const RECT rect{id % 7, 0, 100 + id % 7, 100};
        const HRESULT hr = pictures.DrawToRect(id, &frame, &rect);
        // Both results are valid, because the other thread may have closed the picture or it may
        // not have been read yet.
        EXPECT_TRUE(hr == S_OK || hr == E_FAIL);
      }
    }
  });
  for (int i = 0; i < 60; ++i) {
    pictures.Open(kUserId, (i % 2 ? a : b).c_str());
    pictures.Open(kUserId + 1, a.c_str());
    pictures.ChangePath(kUserId + 1, b.c_str());
    pictures.SetDefaultCrop(RECT{0, 0, 100 + i, 200}, 540, 960);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pictures.Close(kUserId);
    pictures.Close(kUserId + 1);
    // Runs at i = 0, 20 and 40, passing 0, 1 and 0: portrait, landscape, portrait.
    if (i % 20 == 0) pictures.UseLandscapeDefault(i % 40 ? 1 : 0);
  }
  // The flag must be set before the join, or the output loop would never end.
  stop.store(true);
  output.join();
  EXPECT_FALSE(pictures.IsPlaying(kUserId));
}

TEST(LoadImageToFrameBuffer, ConvertsDepthsAndRefusesOthers) {
  TempFolder folder;
  const std::wstring rgb = Utf8ToWide(folder / "rgb.png"), rgba = Utf8ToWide(folder / "rgba.png");
  ASSERT_TRUE(WritePicture(rgb, 3, 2, 24, [](int, int y) { return y == 0 ? kRed : kGreen; }));
  // Alpha grows by column: 0, 100, 200.
  ASSERT_TRUE(WritePicture(
      rgba, 3, 2, 32, [](int, int y) { return y == 0 ? kRed : kGreen; },
      [](int x, int) { return static_cast<uint8_t>(x * 100); }));
  CFrameBuffer frame;
  frame.bitsPerPixel = 24;  // the depth field stays as the caller set it
  // The last two arguments are the wanted depth and whether rows are stored bottom-up.
  ASSERT_TRUE(LoadImageToFrameBuffer(&frame, rgb.c_str(), 32, true));
  EXPECT_EQ(frame.width, 3);
  EXPECT_EQ(frame.height, 2);
  EXPECT_EQ(frame.bitsPerPixel, 24);
  // Bottom-up: memory row 0 is the bottom (green) row; alpha 255 added.
  EXPECT_EQ(frame.pixels[1], 255);
  EXPECT_EQ(frame.pixels[3], 255);
  // A row of 3 pixels at 4 bytes takes 12, so byte 12 starts the second row in memory, the red
  // one, and + 2 is its red component.
  EXPECT_EQ(frame.pixels[12 + 2], 255);

  ASSERT_TRUE(LoadImageToFrameBuffer(&frame, rgba.c_str(), 32, false));
  EXPECT_EQ(frame.pixels[2], 255) << "top-down: row 0 is red";
  // Pixel 1 starts at byte 4 and its alpha is the fourth byte, 1 * 100 = 100.
  EXPECT_EQ(frame.pixels[4 + 3], 100) << "alpha kept";
  ASSERT_TRUE(LoadImageToFrameBuffer(&frame, rgba.c_str(), 24, true));
  EXPECT_EQ(frame.pixels[1], 255);
  EXPECT_EQ(frame.pixels[8 + 2], 255) << "24-bit row padded to 12 bytes; the top row is red";

  // Palette pictures, 16 bits wanted, or a missing file leave the buffer as it was.
  CImage palette;
  ASSERT_TRUE(palette.Create(4, 4, 8));
  ASSERT_EQ(palette.Save(Utf8ToWide(folder / "palette.bmp").c_str()), S_OK);
  // Comparing this address after the refused loads shows that the buffer was not replaced.
  const uint8_t* before = frame.pixels;
  EXPECT_FALSE(LoadImageToFrameBuffer(&frame, Utf8ToWide(folder / "palette.bmp").c_str(), 32, true));
  EXPECT_FALSE(LoadImageToFrameBuffer(&frame, rgb.c_str(), 16, true));
  EXPECT_FALSE(LoadImageToFrameBuffer(&frame, Utf8ToWide(folder / "none.png").c_str(), 24, true));
  EXPECT_EQ(frame.pixels, before);
  // The palette picture is 4 wide, so a width of 3 shows that its size was not taken over either.
  EXPECT_EQ(frame.width, 3);
}

}  // namespace
