/*
 * Checks the watermark maker against pixels held in memory: small logo files are written to a
 * temporary folder, loaded, and blended into 24-bit pictures whose bytes are then compared.
 * Lower-level tests call Blit and MakeTextBitmap directly with their own buffers, and use bytes
 * past the end to detect overruns. Tests that involve time render with RefreshTime, shift the
 * clock offset and render again. That offset is set through a free function rather than on a
 * maker, so the fixture puts it back to zero after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestImages.h"
#include "src/CWatermarkMaker.h"
#include "support/RtmpPeer.h"
#include "win32/base.h"

using namespace pushcast;

namespace {

// A 24-bit picture with rows padded to four bytes. A width of 3 needs 9 bytes per row: (72 + 31) /
// 8 = 12, and clearing the low two bits keeps 12.
struct Picture {
  Picture(int w, int h, uint8_t fill = 0x10) : width(w), height(h), stride(((w * 24 + 31) / 8) & ~3) {
    // Guard bytes after the last row catch writes past the picture.
    pixels.assign(static_cast<size_t>(stride) * h + 64, fill);
  }
  uint8_t* data() { return pixels.data(); }
  // Points at the blue byte; green and red follow. The coordinates are not checked, so callers
  // must stay inside the picture.
  const uint8_t* At(int x, int y) const { return pixels.data() + static_cast<size_t>(y) * stride + x * 3; }
  int width, height, stride;
  std::vector<uint8_t> pixels;
};

// Widens byte by byte, which is right for ASCII paths but would not decode UTF-8.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class WatermarkMakerTest : public ::testing::Test {
 protected:
  // Writes a one-colour logo and returns its path. Alpha stays at the default 255, so a blended
  // 32-bit logo must show its exact colour. A failed write is recorded by EXPECT_TRUE, but the
  // path is still returned and the test goes on.
  std::string Logo(const char* name, int w, int h, uint8_t b, uint8_t g, uint8_t r, int bpp = 32) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(pctest::WritePicture(path, w, h, bpp, b, g, r));
    return path;
  }
  void TearDown() override { Win32SetClockOffsetForTesting(0); }
  TempFolder dir_;
};

}  // namespace

TEST_F(WatermarkMakerTest, LensfeedTypeChoosesTheLogoAndOtherValuesTakeLogoZero) {
  CWatermarkMaker maker;
  const uint8_t colours[3][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
  for (int i = 0; i < 3; ++i) {
    const std::string path =
        Logo(("logo" + std::to_string(i) + ".png").c_str(), 8, 8, colours[i][0], colours[i][1], colours[i][2]);
    maker.SetLogoPath(i, Wide(path).c_str());
    maker.LoadLogo(i);
  }
  // An 8 x 8 logo at (4, 4) covers pixels 4 to 11 both ways, so the sample at (6, 6) lies well
  // inside it.
  maker.SetLogoPosition(4, 4);
  EXPECT_EQ(maker.GetLensfeedType(), 1) << "a new maker blends logo 1";
  const struct {
    int type;
    int logo;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 0}, {-1, 0}};
  for (const auto& c : cases) {
    Picture picture(32, 32);
    maker.SetLensfeedType(c.type);
    maker.BlendWatermarks(picture.data(), picture.width, picture.height, picture.stride);
    const uint8_t* p = picture.At(6, 6);
    EXPECT_EQ(p[0], colours[c.logo][0]) << "type " << c.type;
    EXPECT_EQ(p[1], colours[c.logo][1]) << "type " << c.type;
    EXPECT_EQ(p[2], colours[c.logo][2]) << "type " << c.type;
  }
}

TEST_F(WatermarkMakerTest, LogoScaleAndUnusableFiles) {
  const std::string logo = Logo("wide.png", 200, 80, 1, 2, 3);
  struct Case {
    float scale;
    int width, height;
  };
  // A scale of 1.05 must leave the size at 200 x 80 rather than give 210 x 84. At 4/3 the exact
  // size is 266.67 x 106.67 and the expected one is 267 x 106, so the two sides do not round
  // alike.
  for (const Case& c : {Case{0.75f, 150, 60}, Case{1.05f, 200, 80}, Case{1280.0f / 960.0f, 267, 106}}) {
    CWatermarkMaker maker;
    maker.SetScale(c.scale);
    maker.SetLogoPath(0, Wide(logo).c_str());
    maker.LoadLogo(0);
    int w = 0, h = 0;
    maker.GetLogoSize(0, &w, &h);
    EXPECT_EQ(w, c.width) << c.scale;
    EXPECT_EQ(h, c.height) << c.scale;
  }
  CWatermarkMaker maker;
  // Starting at -1 shows that a failed load itself writes zero.
  int w = -1, h = -1;
  std::vector<unsigned char> bitmap;
  EXPECT_FALSE(maker.LoadLogo(Wide(dir_ / "missing.png").c_str(), &w, &h, &bitmap));
  EXPECT_EQ(w, 0);
  EXPECT_TRUE(bitmap.empty());
  const std::string jpeg = Logo("logo.jpg", 16, 16, 10, 20, 30, 24);
  EXPECT_FALSE(maker.LoadLogo(Wide(jpeg).c_str(), &w, &h, &bitmap)) << "24-bit pictures are not logos";
}

TEST_F(WatermarkMakerTest, AJpegLogoDrawsNothingNotEvenTheTexts) {
  CWatermarkMaker maker;
  // Slot 1 is the one a new maker blends, so the unusable logo is the selected one. Time and id
  // text are rendered as well, so an unchanged picture shows that they depend on the logo.
  maker.SetLogoPath(1, Wide(Logo("logo.jpg", 16, 16, 10, 20, 30, 24)).c_str());
  maker.LoadLogo(1);
  maker.SetTimeDispMode(1);
  maker.SetIdText(L"12345");
  maker.MakeIdTextBitmap();
  maker.RefreshTime();
  Picture picture(64, 64);
  const std::vector<uint8_t> before = picture.pixels;
  maker.BlendWatermarks(picture.data(), picture.width, picture.height, picture.stride);
  EXPECT_EQ(picture.pixels, before);
}

TEST_F(WatermarkMakerTest, BlitCutsAtTheEdgesAndSkipsCornersOutside) {
  CWatermarkMaker maker;
  std::vector<unsigned char> bitmap(static_cast<size_t>(100 * 10 * 4), 0);
  for (size_t i = 0; i < bitmap.size(); i += 4) {
    bitmap[i] = 50;
    bitmap[i + 1] = 60;
    bitmap[i + 2] = 70;
    bitmap[i + 3] = 255;
  }
  Picture picture(540, 20);
  // At (500, 15) just 40 of the 100 columns and 5 of the 10 rows fit into 540 x 20. The guard
  // bytes hold 0x10, a value absent from the bitmap, so a stray write would show.
  maker.Blit(bitmap.data(), 100, 10, picture.data(), 540, 20, picture.stride, 500, 15);
  EXPECT_EQ(picture.At(500, 15)[0], 50);
  EXPECT_EQ(picture.At(539, 19)[2], 70) << "cut at the right and bottom edges";
  EXPECT_EQ(picture.At(499, 15)[0], 0x10);
  for (size_t i = static_cast<size_t>(picture.stride) * 20; i < picture.pixels.size(); ++i) {
    ASSERT_EQ(picture.pixels[i], 0x10) << "nothing written past the picture";
  }
  Picture untouched(540, 20);
  const std::vector<uint8_t> before = untouched.pixels;
  // A corner equal to the width or height is already outside. A corner at -1 is not clipped
  // either: the whole bitmap is skipped, although most of it would overlap the picture.
  for (const auto& corner : {std::pair{540, 0}, std::pair{0, 20}, std::pair{-1, 0}, std::pair{0, -1}}) {
    maker.Blit(bitmap.data(), 100, 10, untouched.data(), 540, 20, untouched.stride, corner.first, corner.second);
  }
  EXPECT_EQ(untouched.pixels, before);
}

TEST_F(WatermarkMakerTest, BlitBlendsByAlpha) {
  CWatermarkMaker maker;
  const unsigned char bitmap[3 * 4] = {200, 100, 0, 128, /**/ 9, 9, 9, 0, /**/ 1, 2, 3, 255};
  Picture picture(3, 1, 100);
  maker.Blit(bitmap, 3, 1, picture.data(), 3, 1, picture.stride, 0, 0);
  // Each product is divided and truncated on its own: 25600 / 255 = 100 plus 12700 / 255 = 49
  // gives 149. Dividing the sum once would give 150 and fail here.
  EXPECT_EQ(picture.At(0, 0)[0], 200 * 128 / 255 + 100 * 127 / 255);
  EXPECT_EQ(picture.At(0, 0)[1], 100 * 128 / 255 + 100 * 127 / 255);
  EXPECT_EQ(picture.At(0, 0)[2], 0 * 128 / 255 + 100 * 127 / 255);
  EXPECT_EQ(picture.At(1, 0)[0], 100) << "alpha 0 leaves the picture";
  EXPECT_EQ(picture.At(2, 0)[2], 3) << "alpha 255 copies";
}

TEST_F(WatermarkMakerTest, TextLinesSitUnderTheLogoCentredAndKeepTheirColour) {
  CWatermarkMaker maker;
  maker.SetLogoPath(1, Wide(Logo("logo.png", 40, 20, 0, 0, 0)).c_str());
  maker.LoadLogo(1);
  maker.SetLogoPosition(100, 10);
  maker.SetTimeDispMode(1);
  // The low byte of the colour value is red, while bitmap bytes run blue, green, red; the text is
  // therefore counted where the third byte is 255. Colours are set before both renderings because
  // they are taken at that moment.
  maker.SetTextColor(0x0000FF);  // red
  maker.SetShadowColor(0x282828);
  maker.SetIdText(L"ROOM 42");
  maker.MakeIdTextBitmap();
  maker.RefreshTime();
  std::vector<unsigned char> time, text;
  int tw = 0, th = 0, xw = 0, xh = 0;
  maker.GetTimeBitmap(&time, &tw, &th);
  maker.GetTextBitmap(&text, &xw, &xh);
  ASSERT_GT(tw, 0);
  ASSERT_GT(xw, 0);
  EXPECT_EQ(tw % 4, 0) << "widths are rounded up to a multiple of 4";
  int red = 0, shadow = 0, other = 0;
  for (size_t i = 0; i < text.size(); i += 4) {
    if (text[i + 3] == 0) continue;
    if (text[i] == 0 && text[i + 1] == 0 && text[i + 2] == 255)
      ++red;
    else if (text[i] == 0x28 && text[i + 1] == 0x28 && text[i + 2] == 0x28)
      ++shadow;
    else
      ++other;
  }
  EXPECT_GT(red, 10);
  EXPECT_GT(shadow, 10);
  EXPECT_EQ(other, 0) << "no antialiasing: text, shadow or transparent";

  Picture picture(320, 120);
  maker.BlendWatermarks(picture.data(), picture.width, picture.height, picture.stride);
  int x = 0, y = 0;
  maker.GetTimePosition(&x, &y);
  EXPECT_EQ(y, 10 + 20);
  // The logo's centre is 100 + 40 / 2 = 120, and the time line is centred on it. The id text is
  // then centred on the time line, directly below it.
  EXPECT_EQ(x, 100 + 20 - tw / 2);
  int textX = 0, textY = 0;
  maker.GetTextPosition(&textX, &textY);
  EXPECT_EQ(textY, y + th);
  EXPECT_EQ(textX, x + tw / 2 - xw / 2);
  bool sawRed = false;
  for (int yy = textY; yy < textY + xh && yy < picture.height; ++yy) {
    // A text wider than its centre allows starts at a negative x, so the scan begins at 0. The
    // logo is black and the background grey, so pure red here can come from the text alone.
    for (int xx = std::max(textX, 0); xx < textX + xw && xx < picture.width; ++xx) {
      const uint8_t* p = picture.At(xx, yy);
      sawRed = sawRed || (p[0] == 0 && p[1] == 0 && p[2] == 255);
    }
  }
  EXPECT_TRUE(sawRed) << "red text colour appears red in the picture";
}

TEST_F(WatermarkMakerTest, TimeLinesRedrawOnlyWhenTheirFieldsChange) {
  CWatermarkMaker maker;
  maker.SetTimeDispMode(4);  // date only
  maker.RefreshTime();
  std::vector<unsigned char> first;
  int w = 0, h = 0;
  maker.GetTimeBitmap(&first, &w, &h);
  ASSERT_GT(w, 0);
  // A later colour shows whether a redraw happened. The font was made by the first rendering and
  // is kept, but colours are taken at every rendering.
  maker.SetTextColor(0x0000FF);
  Win32SetClockOffsetForTesting(2000);
  maker.RefreshTime();
  std::vector<unsigned char> same;
  maker.GetTimeBitmap(&same, &w, &h);
  EXPECT_EQ(same, first) << "two seconds later the date has not changed";
  Win32SetClockOffsetForTesting(86400 * 1000LL);
  maker.RefreshTime();
  std::vector<unsigned char> next;
  maker.GetTimeBitmap(&next, &w, &h);
  EXPECT_NE(next, first) << "the next day redraws";
}

TEST_F(WatermarkMakerTest, DateClockModeStacksDateEmptyRowAndClockAndChangesEverySecond) {
  CWatermarkMaker maker;
  int dw = 0, dh = 0, cw = 0, ch = 0;
  // Both samples are drawn into the same scratch buffer, as just their sizes are used. Comparing w
  // with dw relies on today's date being drawn as wide as the sample date.
  std::vector<unsigned char> scratch(CWatermarkMaker::kLineBytes);
  ASSERT_TRUE(maker.MakeTextBitmap(L"2000-01-01", scratch.data(), CWatermarkMaker::kLineBytes, &dw, &dh));
  ASSERT_TRUE(maker.MakeTextBitmap(L"  00:00:00 ", scratch.data(), CWatermarkMaker::kLineBytes, &cw, &ch));
  maker.SetTimeDispMode(5);
  maker.RefreshTime();
  std::vector<unsigned char> first;
  int w = 0, h = 0;
  maker.GetTimeBitmap(&first, &w, &h);
  EXPECT_EQ(w, dw);
  EXPECT_EQ(h, dh + 1 + ch);
  for (int x = 0; x < w; ++x) {
    // Row dh is the first one after the date; the index picks the alpha byte of each of its
    // pixels.
    EXPECT_EQ(first[(static_cast<size_t>(dh) * w + x) * 4 + 3], 0) << "the row between the lines is empty";
  }
  Win32SetClockOffsetForTesting(1000);
  maker.RefreshTime();
  std::vector<unsigned char> next;
  maker.GetTimeBitmap(&next, &w, &h);
  EXPECT_NE(next, first) << "the clock line shows the next second";
}

TEST_F(WatermarkMakerTest, ALineTooLargeForItsBufferIsCut) {
  CWatermarkMaker maker;
  maker.SetFontSize(72);
  std::wstring text(511, L'W');
  // The 64 extra bytes hold 0xAB and lie beyond the size passed to MakeTextBitmap, so an overrun
  // would change them. To fit, the line loses width and keeps its height.
  std::vector<unsigned char> buffer(CWatermarkMaker::kLineBytes + 64, 0xAB);
  int w = 0, h = 0;
  ASSERT_TRUE(maker.MakeTextBitmap(text.c_str(), buffer.data(), CWatermarkMaker::kLineBytes, &w, &h));
  EXPECT_GT(h, 72) << "the full height is kept";
  EXPECT_LE(static_cast<int64_t>(w) * h * 4, CWatermarkMaker::kLineBytes);
  for (size_t i = CWatermarkMaker::kLineBytes; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB);
  EXPECT_FALSE(maker.MakeTextBitmap(L"", buffer.data(), CWatermarkMaker::kLineBytes, &w, &h));
  EXPECT_EQ(w, 0);
}
