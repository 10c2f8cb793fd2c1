// Encoding: the encoder follows the extension, saved files load back with their pixels, and a save
// that cannot happen writes nothing.
#include <gtest/gtest.h>

#include "tests/PictureFixtures.h"

using namespace fixtures;

namespace {

// Colours depend on both x and y, so a flipped, shifted or channel-swapped picture shows up. Over
// the 7 x 5 picture used here nothing wraps: blue reaches 185, green 207, red 216. Alpha stays
// within 40 to 164, so a lost alpha channel that loads as 255 cannot pass for the right one.
Bgra Pattern(int x, int y) {
  return {static_cast<uint8_t>(x * 30 + 5), static_cast<uint8_t>(y * 50 + 7), static_cast<uint8_t>(x * y * 9),
          static_cast<uint8_t>(40 + x * 20 + y)};
}

// Needs a 24- or 32-bit picture. The first 3 or 4 bytes of the pattern are copied, so a 24-bit
// pixel simply drops alpha; below 8 bits per pixel the byte count would be 0.
void Paint(CImage& img) {
  const int bytes = img.GetBPP() / 8;
  for (int y = 0; y < img.GetHeight(); ++y)
    for (int x = 0; x < img.GetWidth(); ++x)
      std::memcpy(img.GetPixelAddress(x, y), Pattern(x, y).data(), static_cast<size_t>(bytes));
}

enum class Kind { kBmp, kPng, kJpeg, kGif };

// Goes by the leading bytes alone, so the extension has no say. Each size check comes before the
// bytes it guards. An unknown file records a failure, and the kBmp returned after it only
// satisfies the return type.
Kind KindOf(const Bytes& file) {
  if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') return Kind::kBmp;
  if (file.size() >= 4 && file[0] == 0x89 && file[1] == 'P') return Kind::kPng;
  if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xD8) return Kind::kJpeg;
  if (file.size() >= 3 && std::memcmp(file.data(), "GIF", 3) == 0) return Kind::kGif;
  ADD_FAILURE() << "unknown file kind";
  return Kind::kBmp;
}

struct RoundTrip {
  const char* file;
  int sourceBpp;
  Kind kind;
  // May differ from sourceBpp: a 32-bit picture saved as JPEG loads back with 24 bits, and a GIF
  // with 8.
  int loadedBpp;
  int tolerance;  // per channel; 0 = exact
  // Set only for 32-bit sources in a format that brings their alpha back; otherwise the fourth
  // channel is not compared.
  bool alphaKept;
};

class SaveRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SaveRoundTrip, LoadsBackWithItsPixels) {
  const RoundTrip& c = GetParam();
  TempFolder dir;
  CImage src;
  ASSERT_TRUE(src.Create(7, 5, c.sourceBpp));
  Paint(src);
  const std::filesystem::path path = dir / c.file;
  ASSERT_EQ(src.Save(Wide(path).c_str()), S_OK);
  // Checks the bytes on disk, since a file in the wrong format could still load and match its
  // pixels.
  EXPECT_EQ(KindOf(ReadBytes(path)), c.kind);

  // A separate object, so the pixels compared can only come from the file.
  CImage back;
  ASSERT_EQ(back.Load(Wide(path).c_str()), S_OK);
  EXPECT_EQ(back.GetWidth(), 7);
  EXPECT_EQ(back.GetHeight(), 5);
  EXPECT_EQ(back.GetBPP(), c.loadedBpp);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const Bgra got = PixelAt(back, x, y);
      const Bgra want = Pattern(x, y);
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_LE(std::abs(got[ch] - want[ch]), c.tolerance) << x << "," << y << " channel " << ch;
      if (c.alphaKept) {
        ASSERT_EQ(got[3], want[3]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveRoundTrip,
                         ::testing::Values(RoundTrip{"a.bmp", 24, Kind::kBmp, 24, 0, false},
                                           RoundTrip{"a.bmp", 32, Kind::kBmp, 32, 0, true},
                                           RoundTrip{"a.PNG", 24, Kind::kPng, 24, 0, false},
                                           RoundTrip{"a.png", 32, Kind::kPng, 32, 0, true},
                                           // Smooth enough for the default quality to stay close.
                                           RoundTrip{"a.jpg", 24, Kind::kJpeg, 24, 40, false},
                                           RoundTrip{"a.JPEG", 32, Kind::kJpeg, 24, 40, false},
                                           RoundTrip{"a.gif", 24, Kind::kGif, 8, 8, false}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique. The bit depth tells the two a.bmp cases apart: 24_a_bmp and
                           // 32_a_bmp.
                           std::string name = std::to_string(info.param.sourceBpp) + "_" + info.param.file;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

TEST(CImageSave, IndexedPicturesKeepIndicesAndTable) {
  // An 8-bit palette picture and a 1-bit picture stay indexed through PNG, BMP and GIF.
  TempFolder dir;
  for (int bpp : {1, 8}) {
    // 2 or 256 palette entries, each with its own red and green, so a colour identifies its index.
    const int levels = 1 << bpp;
    PngLayout layout{6, 3, bpp, PNG_COLOR_TYPE_PALETTE, false, {}, {}};
    for (int i = 0; i < levels; ++i)
      layout.palette.push_back(png_color{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 77});
    for (int y = 0; y < 3; ++y) {
      // Rounds up to whole bytes: six pixels take 1 byte at 1 bit and 6 bytes at 8 bits.
      Bytes row((6 * bpp + 7) / 8, 0);
      for (int x = 0; x < 6; ++x) {
        const int index = (x * 5 + y * 11) % levels;
        // PNG packs the leftmost pixel into the highest bits. At 1 bit, x = 2 and y = 1 give index
        // 21 % 2 = 1, shifted left by 5 to 0x20; at 8 bits the shift is always 0.
        row[x * bpp / 8] |= static_cast<uint8_t>(index << (8 - bpp - (x * bpp) % 8));
      }
      layout.rows.push_back(row);
    }
    const Bytes file = MakePng(layout);
    CImage src;
    ASSERT_EQ(src.LoadFromMemory(file.data(), file.size()), S_OK);
    for (const char* name : {"i.png", "i.bmp", "i.gif"}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(bpp));
      const std::filesystem::path path = dir / name;
      ASSERT_EQ(src.Save(Wide(path).c_str()), S_OK);
      CImage back;
      ASSERT_EQ(back.Load(Wide(path).c_str()), S_OK);
      // GIF has only 8-bit indices.
      EXPECT_EQ(back.GetBPP(), std::string(name) == "i.gif" ? 8 : bpp);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
          // Indices are compared as well as colours, because an encoder that reordered the table
          // and remapped the pixels would still show the same colours.
          ASSERT_EQ(IndexAt(back, x, y), (x * 5 + y * 11) % levels);
          ASSERT_EQ(PixelAt(back, x, y), PixelAt(src, x, y));
        }
    }
  }
}

TEST(CImageSave, InMemoryBmpReencodedByExtension) {
  // The snapshot path: a 24-bit bottom-up BMP built in memory, decoded and written as JPEG and PNG.
  const int w = 12, h = 6;
  BmpLayout layout{w, h, 24, 0, 40, {}, {}, {}};
  // With a positive height the first row in the file is the bottom of the picture, so fileRow 0
  // ends up at y = 5.
  for (int fileRow = 0; fileRow < h; ++fileRow) {
    Bytes row(Stride(w, 24), 0);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = 200;                                               // blue
      row[3 * x + 1] = static_cast<uint8_t>(fileRow == 0 ? 0 : 100);  // bottom row without green
      row[3 * x + 2] = 30;
    }
    layout.rows.push_back(row);
  }
  const Bytes bmp = MakeBmp(layout);
  CImage img;
  ASSERT_EQ(img.LoadFromMemory(bmp.data(), bmp.size()), S_OK);
  // Proves the row order before anything is saved: the row without green must be the last one.
  EXPECT_EQ(PixelAt(img, 0, h - 1), (Bgra{200, 0, 30, 255}));
  TempFolder dir;
  for (const char* name : {"snap.jpg", "snap.png"}) {
    const std::filesystem::path path = dir / name;
    ASSERT_EQ(img.Save(Wide(path).c_str()), S_OK);
    CImage back;
    ASSERT_EQ(back.Load(Wide(path).c_str()), S_OK);
    EXPECT_EQ(back.GetWidth(), w);
    EXPECT_EQ(back.GetHeight(), h);
    EXPECT_EQ(back.GetBPP(), 24);
    // Row 1 lies away from the greenless bottom row, so green should be near 100. The margin of 8
    // is for JPEG's loss; PNG passes through the same check.
    EXPECT_LE(std::abs(PixelAt(back, 5, 1)[1] - 100), 8);
  }
}

TEST(CImageSave, FailsAndWritesNothing) {
  TempFolder dir;
  CImage img;
  ASSERT_TRUE(img.Create(4, 4, 24));
  // In order: an unsupported extension, none at all, a dot only in the folder's name, an empty
  // extension, and a good name in a folder that does not exist.
  const std::vector<std::filesystem::path> refused = {dir / "a.tga", dir / "noextension", dir / "dotted.dir/plain",
                                                      dir / "trailing.", dir / "missing/a.png"};
  // Created so that dotted.dir/plain can fail only for its missing extension and not for a missing
  // folder.
  std::filesystem::create_directory(dir / "dotted.dir");
  for (const auto& path : refused) {
    EXPECT_EQ(img.Save(Wide(path).c_str()), E_FAIL) << path;
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }
  // A folder where the file should be.
  std::filesystem::create_directory(dir / "taken.png");
  EXPECT_EQ(img.Save(Wide(dir / "taken.png").c_str()), E_FAIL);
  EXPECT_EQ(img.Save(nullptr), E_FAIL);

  // The path and extension are good here, so the refusal must come from there being no picture.
  CImage empty;
  EXPECT_EQ(empty.Save(Wide(dir / "empty.png").c_str()), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
}

TEST(CImageSave, OverwritesAnExistingFile) {
  TempFolder dir;
  const std::filesystem::path path = dir / "over.bmp";
  // Longer than the new file, so any old bytes left behind the new ones would show in the size.
  WriteBytes(path, Bytes(5000, 0xAB));
  CImage img;
  ASSERT_TRUE(img.Create(2, 2, 24));
  ASSERT_EQ(img.Save(Wide(path).c_str()), S_OK);
  // 14 + 40 bytes of headers, then two rows of 2 x 3 = 6 bytes, each padded to 8: 70 in all.
  EXPECT_EQ(ReadBytes(path).size(), 54u + 2 * 8);
}

}  // namespace
