// Decoding: the depth each kind of file reports, pixel values at known places, row order and padding.
#include <gtest/gtest.h>

#include "tests/PictureFixtures.h"

using namespace fixtures;

namespace {

// The layout every loaded picture shares: bottom-up storage reached from the top row, rows padded
// to 4 bytes with zeroed padding.
void ExpectBottomUpLayout(CImage& img) {
  const int w = img.GetWidth(), h = img.GetHeight(), bpp = img.GetBPP();
  // Bottom-up storage shows as a negative pitch: the top row has the highest address, and adding
  // the pitch leads to the row below it in the picture.
  const auto stride = static_cast<int>(Stride(w, bpp));
  EXPECT_EQ(img.GetPitch(), -stride);
  auto* top = static_cast<uint8_t*>(img.GetBits());
  EXPECT_EQ(top, img.GetPixelAddress(0, 0));
  // A picture of one row has no second row to take an address from.
  if (h > 1) {
    EXPECT_EQ(img.GetPixelAddress(0, 1), top + img.GetPitch());
  }
  // The loop below starts at the first byte that holds no pixel. For 9 pixels at 1 bit, the pixels
  // use 2 bytes of a 4-byte row, so bytes 2 and 3 must be zero; spare bits inside byte 1 are not
  // checked.
  const size_t usedBits = static_cast<size_t>(w) * bpp;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = top + static_cast<ptrdiff_t>(y) * img.GetPitch();
    for (size_t i = (usedBits + 7) / 8; i < static_cast<size_t>(stride); ++i)
      ASSERT_EQ(row[i], 0) << "padding byte " << i << " of row " << y;
  }
}

// Test value for channel c of a pixel, wrapping at 256: x = 4, y = 2, c = 1 gives 403, stored as
// 147. Neighbouring columns, rows and channels differ, so swapped channels or rows show up as
// wrong values.
uint8_t Sample(int x, int y, int c) { return static_cast<uint8_t>(x * 40 + y * 70 + c * 90 + 13); }

// ---- PNG --------------------------------------------------------------------------------------

struct PngCase {
  // Becomes the last part of the test's name, so it may hold only characters googletest allows
  // there.
  const char* name;
  int colorType;
  int depth;
  bool interlace;
  // Depth the loaded picture must report, which differs from the file's bits a pixel for 2-bit and
  // 16-bit kinds.
  int expectBpp;
};

class PngDecode : public ::testing::TestWithParam<PngCase> {};

// Writes a small PNG of the given kind from computed samples, loads it from memory, and compares
// the depth, table and pixels with the same formulas. The file side follows the PNG colour type,
// while the checks follow the expected depth.
TEST_P(PngDecode, DepthPixelsAndLayout) {
  const PngCase& c = GetParam();
  // An odd width makes the rows of 1, 2 and 4 bits end inside a byte, which tests the packing and
  // the padding.
  const int w = 9, h = 7;
  const bool indexed = c.colorType == PNG_COLOR_TYPE_PALETTE || c.colorType == PNG_COLOR_TYPE_GRAY;
  const int channels = c.colorType == PNG_COLOR_TYPE_RGB          ? 3
                       : c.colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                  : 1;
  // Number of distinct indices. 16-bit grey counts as 256 because its samples are reduced to 8
  // bits on loading.
  const int levels = indexed && c.depth < 16 ? 1 << c.depth : 256;
  // Moves the pattern by three columns from row to row, so consecutive rows differ, even with two
  // levels.
  auto index = [&](int x, int y) { return (x + 3 * y) % levels; };

  PngLayout layout{w, h, c.depth, c.colorType, c.interlace, {}, {}};
  // The products wrap at 256, but since 37 and 91 are odd, the red and green values stay distinct
  // over all 256 entries.
  if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < levels; ++i)
      layout.palette.push_back(
          png_color{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91), static_cast<uint8_t>(255 - i)});
  }
  for (int y = 0; y < h; ++y) {
    // PNG rows are packed to whole bytes without further padding: 9 pixels at 2 bits take 18 bits,
    // so 3 bytes.
    Bytes row((static_cast<size_t>(w) * channels * c.depth + 7) / 8, 0);
    for (int x = 0; x < w; ++x) {
      for (int ch = 0; ch < channels; ++ch) {
        const int v = indexed ? index(x, y) : Sample(x, y, ch);
        if (c.depth == 16) {
          // Both bytes equal, so scaling to 8 bits is exact.
          row[2 * (x * channels + ch)] = static_cast<uint8_t>(v);
          row[2 * (x * channels + ch) + 1] = static_cast<uint8_t>(v);
        } else if (c.depth == 8) {
          row[x * channels + ch] = static_cast<uint8_t>(v);
        } else {
          const int bit = x * c.depth;
          // The leftmost pixel goes into the highest bits. At depth 2, x = 5 starts at bit 10:
          // byte 1, shifted left by 4. OR works because the row starts zeroed.
          row[bit / 8] |= static_cast<uint8_t>(v << (8 - c.depth - bit % 8));
        }
      }
    }
    layout.rows.push_back(row);
  }

  CImage img;
  const Bytes file = MakePng(layout);
  // An assertion, not an expectation: the checks below make no sense without a loaded picture.
  ASSERT_EQ(img.LoadFromMemory(file.data(), file.size()), S_OK);
  EXPECT_EQ(img.GetWidth(), w);
  EXPECT_EQ(img.GetHeight(), h);
  ASSERT_EQ(img.GetBPP(), c.expectBpp);
  ExpectBottomUpLayout(img);

  if (indexed) {
    // The table has the size of the stored depth, not the file's: a 2-bit file gives 16 entries,
    // of which the loop compares the first 4.
    ASSERT_EQ(img.GetColorTableSize(), 1 << c.expectBpp);
    const RGBQUAD* table = img.GetColorTable();
    for (int i = 0; i < levels; ++i) {
      if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
        EXPECT_EQ(table[i].rgbRed, layout.palette[i].red);
        EXPECT_EQ(table[i].rgbGreen, layout.palette[i].green);
        EXPECT_EQ(table[i].rgbBlue, layout.palette[i].blue);
      } else {
        // Even steps from black to white: 0, 85, 170, 255 for 2-bit grey.
        const int grey = i * 255 / (levels - 1);
        EXPECT_EQ(table[i].rgbRed, grey);
        EXPECT_EQ(table[i].rgbBlue, grey);
      }
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(IndexAt(img, x, y), index(x, y)) << x << "," << y;
  } else {
    // Pictures of 24 and 32 bits have no table, and the accessor answers null.
    EXPECT_EQ(img.GetColorTable(), nullptr);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        Bgra want;
        // The file holds grey and alpha as channels 0 and 1, so the grey value is expected three
        // times. For RGB files channel 0 is red, which comes third in Bgra; without an alpha
        // channel the pixel must read as opaque.
        if (c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
          want = {Sample(x, y, 0), Sample(x, y, 0), Sample(x, y, 0), Sample(x, y, 1)};
        else
          want = {Sample(x, y, 2), Sample(x, y, 1), Sample(x, y, 0), channels == 4 ? Sample(x, y, 3) : uint8_t{255}};
        ASSERT_EQ(PixelAt(img, x, y), want) << x << "," << y;
      }
    }
  }
}

// Interlaced kinds expect the same pixels as plain ones. Palette2Interlaced combines the passes
// with the widening from 2 to 4 bits.
INSTANTIATE_TEST_SUITE_P(Kinds, PngDecode,
                         ::testing::Values(PngCase{"Rgb8", PNG_COLOR_TYPE_RGB, 8, false, 24},
                                           PngCase{"Rgb8Interlaced", PNG_COLOR_TYPE_RGB, 8, true, 24},
                                           PngCase{"Rgb16", PNG_COLOR_TYPE_RGB, 16, false, 24},
                                           PngCase{"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 32},
                                           PngCase{"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 32},
                                           PngCase{"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 32},
                                           PngCase{"Grey1", PNG_COLOR_TYPE_GRAY, 1, false, 1},
                                           PngCase{"Grey2", PNG_COLOR_TYPE_GRAY, 2, false, 4},
                                           PngCase{"Grey4", PNG_COLOR_TYPE_GRAY, 4, false, 4},
                                           PngCase{"Grey8", PNG_COLOR_TYPE_GRAY, 8, false, 8},
                                           PngCase{"Grey16", PNG_COLOR_TYPE_GRAY, 16, false, 8},
                                           PngCase{"Palette1", PNG_COLOR_TYPE_PALETTE, 1, false, 1},
                                           PngCase{"Palette2Interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, 4},
                                           PngCase{"Palette4", PNG_COLOR_TYPE_PALETTE, 4, false, 4},
                                           PngCase{"Palette8", PNG_COLOR_TYPE_PALETTE, 8, false, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- BMP --------------------------------------------------------------------------------------

struct BmpCase {
  const char* name;
  int bpp;
  // Writes a negative height and stores the top row first.
  bool topDown;
  uint32_t compression;
  uint32_t headerSize;
  // Empty for cases that rely on the format's default channel layout.
  std::vector<uint32_t> masks;  // red, green, blue[, alpha]
  int paletteEntries;           // written to the file (indexed only)
  bool alphaInFile;             // 32-bit BI_RGB: write varying alpha, or all zero
};

class BmpDecode : public ::testing::TestWithParam<BmpCase> {};

// Places the top bits of an 8-bit value into the channel a mask selects. For mask 0x07E0 the shift
// is 5 and the width 6, so 200 becomes 50 and then 0x640. A channel may be at most 8 bits wide, or
// the shift below would be negative.
uint32_t Pack(uint32_t value8, uint32_t mask) {
  // Without this the search for the lowest set bit would never end.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  // The limit of 32 matters for masks that reach the top bit, such as 0xFF000000, where the count
  // would otherwise shift by the full width.
  int bits = 0;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0) ++bits;
  return ((value8 >> (8 - bits)) << shift) & mask;
}

// Builds a BMP of the given kind, loads it and expects its depth unchanged. The colour and index
// functions work in picture coordinates with row 0 on top, and serve both for writing the file and
// for checking the result.
TEST_P(BmpDecode, DepthPixelsAndLayout) {
  const BmpCase& c = GetParam();
  // Ten pixels leave padding at several depths: 30 bytes padded to 32 at 24 bits, 10 padded to 12
  // at 8 bits.
  const int w = 10, h = 3;
  const int levels = c.bpp <= 8 ? c.paletteEntries : 0;
  // Depths above 8 have no levels; the modulus 1 keeps the division valid.
  auto index = [&](int x, int y) { return (x + 2 * y) % (levels ? levels : 1); };
  // Colours that survive 5- and 6-bit channels exactly: (k << 3) | (k >> 2).
  auto exact5 = [](int v) {
    // Example: 200 gives k = 25 and the result 206. Reducing 206 to 5 bits gives 25 again, and
    // widening that gives 206 again.
    const int k = (v & 255) >> 3;
    return static_cast<uint8_t>((k << 3) | (k >> 2));
  };
  auto colour = [&](int x, int y) -> Bgra {
    // Blue, green, red, alpha. Cases without alpha in the file write zero there.
    Bgra p{Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2),
           static_cast<uint8_t>(c.alphaInFile ? Sample(x, y, 3) : 0)};
    if (c.bpp == 16) p = {exact5(p[0]), exact5(p[1]), exact5(p[2]), 255};
    return p;
  };

  BmpLayout layout{w, c.topDown ? -h : h, c.bpp, c.compression, c.headerSize, c.masks, {}, {}};
  for (int i = 0; i < levels; ++i)
    layout.palette.push_back(
        RGBQUAD{static_cast<uint8_t>(i * 50), static_cast<uint8_t>(255 - i * 20), static_cast<uint8_t>(i * 7 + 1), 0});
  for (int fileRow = 0; fileRow < h; ++fileRow) {
    // A bottom-up file starts with the lowest row: with three rows, file row 0 holds y = 2.
    const int y = c.topDown ? fileRow : h - 1 - fileRow;
    Bytes row(Stride(w, c.bpp), 0);
    for (int x = 0; x < w; ++x) {
      const Bgra p = colour(x, y);
      if (c.bpp <= 8) {
        const int bit = x * c.bpp;
        row[bit / 8] |= static_cast<uint8_t>(index(x, y) << (8 - c.bpp - bit % 8));
      } else if (c.bpp == 24 || (c.bpp == 32 && c.masks.empty())) {
        // The bytes of Bgra are already in file order for 24 and 32 bits without masks, so they
        // are copied as they are.
        std::memcpy(&row[x * (c.bpp / 8)], p.data(), c.bpp / 8);
      } else {
        // 16-bit files without masks use 5 bits for each channel, with red highest.
        const std::vector<uint32_t> m = c.masks.empty() ? std::vector<uint32_t>{0x7C00, 0x3E0, 0x1F} : c.masks;
        uint32_t v = Pack(p[2], m[0]) | Pack(p[1], m[1]) | Pack(p[0], m[2]);
        if (m.size() > 3) v |= Pack(p[3], m[3]);
        // Pixel values are stored with the low byte first.
        for (int b = 0; b < c.bpp / 8; ++b) row[x * (c.bpp / 8) + b] = static_cast<uint8_t>(v >> (8 * b));
      }
    }
    layout.rows.push_back(row);
  }

  CImage img;
  const Bytes file = MakeBmp(layout);
  ASSERT_EQ(img.LoadFromMemory(file.data(), file.size()), S_OK);
  EXPECT_EQ(img.GetWidth(), w);
  EXPECT_EQ(img.GetHeight(), h);
  ASSERT_EQ(img.GetBPP(), c.bpp);
  // Top-down files must end up bottom-up as well, so this holds for both row orders.
  ExpectBottomUpLayout(img);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (c.bpp <= 8) {
        ASSERT_EQ(IndexAt(img, x, y), index(x, y));
        const RGBQUAD& q = img.GetColorTable()[index(x, y)];
        EXPECT_EQ(q.rgbBlue, layout.palette[index(x, y)].rgbBlue);
        EXPECT_EQ(q.rgbRed, layout.palette[index(x, y)].rgbRed);
        continue;
      }
      Bgra want = colour(x, y);
      // Alpha survives in 32-bit files that either have no masks and hold alpha values, or name an
      // alpha mask. In the other cases the pixel must read as opaque, even where the file's fourth
      // byte is zero.
      const bool alphaKept = c.bpp == 32 && ((c.masks.empty() && c.alphaInFile) || c.masks.size() > 3);
      if (!alphaKept) want[3] = 255;
      ASSERT_EQ(PixelAt(img, x, y), want) << x << "," << y;
    }
  }
  if (c.bpp <= 8) {
    ASSERT_EQ(img.GetColorTableSize(), 1 << c.bpp);
    // Entries the file does not list read as black rather than past the table.
    if (levels < (1 << c.bpp)) {
      EXPECT_EQ(img.GetColorTable()[levels].rgbGreen, 0);
    }
  }
}

// The cases cross both row orders with the short, usual and long headers, plus mask orders that
// put red lowest or highest.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BmpDecode,
    ::testing::Values(BmpCase{"OneBit", 1, false, 0, 40, {}, 2, false},
                      BmpCase{"OneBitTopDown", 1, true, 0, 40, {}, 2, false},
                      BmpCase{"FourBitTopDown", 4, true, 0, 40, {}, 16, false},
                      BmpCase{"EightBitShortPalette", 8, false, 0, 40, {}, 5, false},
                      BmpCase{"EightBitCoreHeader", 8, false, 0, 12, {}, 256, false},
                      BmpCase{"Rgb555", 16, false, 0, 40, {}, 0, false},
                      BmpCase{"Bitfields565", 16, false, 3, 40, {0xF800, 0x07E0, 0x001F}, 0, false},
                      BmpCase{"TwentyFourBottomUp", 24, false, 0, 40, {}, 0, false},
                      BmpCase{"TwentyFourTopDown", 24, true, 0, 40, {}, 0, false},
                      BmpCase{"TwentyFourCoreHeader", 24, false, 0, 12, {}, 0, false},
                      BmpCase{"ThirtyTwoWithAlpha", 32, false, 0, 40, {}, 0, true},
                      BmpCase{"ThirtyTwoZeroAlphaIsOpaque", 32, true, 0, 40, {}, 0, false},
                      BmpCase{"ThirtyTwoBitfieldsRgbx", 32, false, 3, 40, {0xFF, 0xFF00, 0xFF0000}, 0, false},
                      BmpCase{
                          "ThirtyTwoV5AlphaMask", 32, false, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- JPEG -------------------------------------------------------------------------------------

bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

// Red and blue lie far apart in each half, so swapped channels or a flipped picture would fail far
// beyond the tolerance that lossy compression needs.
TEST(JpegDecode, ColourIs24BitBgr) {
  const int w = 16, h = 16;
  Bytes rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Top half red, bottom half blue, in flat 8 × 8 blocks.
      rgb.push_back(y < 8 ? 250 : 10);
      rgb.push_back(20);
      rgb.push_back(y < 8 ? 10 : 240);
    }
  const Bytes file = MakeJpeg(w, h, 3, JCS_RGB, rgb);
  CImage img;
  ASSERT_EQ(img.LoadFromMemory(file.data(), file.size()), S_OK);
  ASSERT_EQ(img.GetBPP(), 24);
  ExpectBottomUpLayout(img);
  // Both points lie inside flat blocks, away from the edge between the colours.
  const Bgra top = PixelAt(img, 3, 3), bottom = PixelAt(img, 12, 12);
  EXPECT_TRUE(Near(top[2], 250, 6) && Near(top[1], 20, 6) && Near(top[0], 10, 6));
  EXPECT_TRUE(Near(bottom[2], 10, 6) && Near(bottom[1], 20, 6) && Near(bottom[0], 240, 6));
}

// A single-channel JPEG keeps its samples as indices into a table where entry i is grey i, so the
// index can be compared with the sample directly.
TEST(JpegDecode, GreyscaleIs8BitWithGreyTable) {
  const int w = 16, h = 8;
  Bytes grey;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grey.push_back(x < 8 ? 50 : 200);
  const Bytes file = MakeJpeg(w, h, 1, JCS_GRAYSCALE, grey);
  CImage img;
  ASSERT_EQ(img.LoadFromMemory(file.data(), file.size()), S_OK);
  ASSERT_EQ(img.GetBPP(), 8);
  ExpectBottomUpLayout(img);
  ASSERT_EQ(img.GetColorTableSize(), 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(img.GetColorTable()[i].rgbGreen, i);
  EXPECT_TRUE(Near(IndexAt(img, 2, 4), 50, 3));
  EXPECT_TRUE(Near(IndexAt(img, 13, 4), 200, 3));
}

// The four channels must come out as 24-bit colour, with the inversion taken into account.
TEST(JpegDecode, AdobeCmykBecomesBgr) {
  // Adobe stores CMYK inverted: (255, 0, 0, 255) is no cyan, full magenta and yellow, no black: red.
  const int w = 8, h = 8;
  Bytes cmyk;
  for (int i = 0; i < w * h; ++i) cmyk.insert(cmyk.end(), {255, 0, 0, 255});
  const Bytes file = MakeJpeg(w, h, 4, JCS_CMYK, cmyk);
  CImage img;
  ASSERT_EQ(img.LoadFromMemory(file.data(), file.size()), S_OK);
  ASSERT_EQ(img.GetBPP(), 24);
  const Bgra p = PixelAt(img, 4, 4);
  EXPECT_TRUE(Near(p[2], 255, 4) && Near(p[1], 0, 4) && Near(p[0], 0, 4))
      << int(p[2]) << " " << int(p[1]) << " " << int(p[0]);
}

// ---- GIF --------------------------------------------------------------------------------------

TEST(GifDecode, FirstFrameOnItsLogicalScreen) {
  // The first frame uses colours 0 to 2 alone, so index 3 in the loaded picture can come only from
  // the background.
  const std::vector<GifColorType> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
  GifFrame first{2, 1, 5, 6, true, {}};
  for (int y = 0; y < first.height; ++y)
    for (int x = 0; x < first.width; ++x) first.indices.push_back(static_cast<uint8_t>((x + y) % 3));
  // Covers the whole screen with index 1; had it been drawn, both the first frame and the
  // background would be overwritten.
  GifFrame second{0, 0, 10, 8, false, std::vector<uint8_t>(80, 1)};
  const Bytes file = MakeGif(10, 8, 3, colours, {first, second});

  CImage img;
  ASSERT_EQ(img.LoadFromMemory(file.data(), file.size()), S_OK);
  EXPECT_EQ(img.GetWidth(), 10);
  EXPECT_EQ(img.GetHeight(), 8);
  ASSERT_EQ(img.GetBPP(), 8);
  ExpectBottomUpLayout(img);
  // The table has the full 256 entries of its depth, though the file lists four colours.
  ASSERT_EQ(img.GetColorTableSize(), 256);
  EXPECT_EQ(img.GetColorTable()[2].rgbBlue, 255);
  EXPECT_EQ(img.GetColorTable()[3].rgbRed, 9);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      // The first frame covers columns 2 to 6 and rows 1 to 6, and its pattern counts from its own
      // corner: screen pixel (4, 3) is frame pixel (2, 2), so index 4 % 3 = 1. Pixels outside have
      // the background index 3.
      const bool inFrame = x >= 2 && x < 7 && y >= 1 && y < 7;
      ASSERT_EQ(IndexAt(img, x, y), inFrame ? (x - 2 + y - 1) % 3 : 3) << x << "," << y;
    }
  }
}

// ---- paths ------------------------------------------------------------------------------------

TEST(CImageLoad, WideAndUtf8PathsWithNonAsciiNames) {
  TempFolder dir;
  // Two rows of two RGB pixels. The last pixel is 10, 11, 12 in the file and so reads 12, 11, 10
  // in blue-first order.
  PngLayout layout{2, 2, 8, PNG_COLOR_TYPE_RGB, false, {}, {Bytes{1, 2, 3, 4, 5, 6}, Bytes{7, 8, 9, 10, 11, 12}}};
  const std::filesystem::path path = dir / "图片 ü.png";
  WriteBytes(path, MakePng(layout));

  CImage wide, utf8;
  // The same file is opened through the wide and the narrow overload, and each must handle the
  // non-ASCII name.
  ASSERT_EQ(wide.Load(Wide(path).c_str()), S_OK);
  ASSERT_EQ(utf8.Load(path.string().c_str()), S_OK);
  EXPECT_EQ(PixelAt(wide, 1, 1), (Bgra{12, 11, 10, 255}));
  EXPECT_EQ(PixelAt(utf8, 0, 0), (Bgra{3, 2, 1, 255}));
}

TEST(CImageLoad, ReplacesThePreviousPictureAndFailureLeavesNull) {
  PngLayout layout{3, 1, 8, PNG_COLOR_TYPE_GRAY, false, {}, {Bytes{0, 128, 255}}};
  const Bytes file = MakePng(layout);
  CImage img;
  // Starts with a picture of another size and depth, so anything left over from it would show in
  // the checks below.
  ASSERT_TRUE(img.Create(40, 30, 32));
  ASSERT_EQ(img.LoadFromMemory(file.data(), file.size()), S_OK);
  EXPECT_EQ(img.GetWidth(), 3);
  EXPECT_EQ(img.GetBPP(), 8);
  // Has the first two letters of a BMP but ends long before a full header.
  const Bytes junk = {'B', 'M', 0, 0};
  EXPECT_EQ(img.LoadFromMemory(junk.data(), junk.size()), E_FAIL);
  // A failed load does not keep the earlier picture: the object is empty afterwards, and its
  // accessors give null or zero.
  EXPECT_TRUE(img.IsNull());
  EXPECT_EQ(img.GetBits(), nullptr);
  EXPECT_EQ(img.GetPitch(), 0);
  EXPECT_EQ(img.GetColorTable(), nullptr);
}

TEST(CImageCreate, TopDownZeroedWithCheckedAddresses) {
  CImage img;
  ASSERT_TRUE(img.Create(5, 3, 24));
  // Created pictures are top-down, unlike loaded ones, so the pitch is positive: 5 pixels of 3
  // bytes are 15, padded to 16.
  EXPECT_EQ(img.GetPitch(), 16);
  auto* bits = static_cast<uint8_t*>(img.GetBits());
  for (int i = 0; i < 16 * 3; ++i) ASSERT_EQ(bits[i], 0);
  // Two rows of 16 bytes plus four pixels of 3 bytes. Coordinates outside the picture give null
  // instead of an address.
  EXPECT_EQ(img.GetPixelAddress(4, 2), bits + 2 * 16 + 12);
  EXPECT_EQ(img.GetPixelAddress(5, 0), nullptr);
  EXPECT_EQ(img.GetPixelAddress(0, -1), nullptr);

  // An empty side, an unsupported depth and a side over the limit are each refused. The picture
  // created above is gone after that, as IsNull shows.
  EXPECT_FALSE(img.Create(0, 3, 24));
  EXPECT_FALSE(img.Create(3, 3, 12));
  EXPECT_FALSE(img.Create(16385, 1, 8));
  EXPECT_TRUE(img.IsNull());

  ASSERT_TRUE(img.Create(3, 2, 8));
  EXPECT_EQ(img.GetColorTableSize(), 256);
  // A new 8-bit picture comes with a table already filled in, not with one of zeros.
  EXPECT_EQ(img.GetColorTable()[255].rgbRed, 255);
  // When Destroy returns the picture is gone and every accessor says so.
  img.Destroy();
  EXPECT_TRUE(img.IsNull());
  EXPECT_EQ(img.GetWidth(), 0);
  EXPECT_EQ(img.GetPixelAddress(0, 0), nullptr);
}

}  // namespace
