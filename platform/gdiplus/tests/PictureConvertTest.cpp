// Any picture file to 24-bit bottom-up rows padded to 4 bytes, whatever its depth.
#include <gtest/gtest.h>

#include "gdiplus/PictureConvert.h"
#include "tests/PictureFixtures.h"

using namespace fixtures;

namespace {

// Pixel (x, y), counted from the top, of a bottom-up 24-bit buffer.
Bgra At(const std::vector<uint8_t>& buf, int w, int h, int x, int y) {
  // The last row of the picture comes first in memory. For w = 5, h = 3 the stride is 16, so pixel
  // (2, 0) starts at 2 * 16 + 6 = 38.
  const uint8_t* p = buf.data() + static_cast<size_t>(h - 1 - y) * Stride(w, 24) + 3 * static_cast<size_t>(x);
  // The buffer has no alpha, so 255 is filled in to allow comparison with a Bgra value.
  return {p[0], p[1], p[2], 255};
}

struct ConvertCase {
  const char* name;
  Bytes file;
  int expectBpp;  // the file's own depth, as CImage reports it
};

// Builds the same 5 x 3 picture at several depths, so one set of expected colours serves for every
// case.
std::vector<ConvertCase> Cases() {
  std::vector<ConvertCase> cases;
  const int w = 5, h = 3;  // 15 bytes of pixels per row, one of padding
  // Makes rows in PNG sample order, red first. The converted buffer is blue first, so the checks
  // expect these values reversed.
  auto rgbRows = [&](int channels) {
    std::vector<Bytes> rows;
    for (int y = 0; y < h; ++y) {
      Bytes row;
      for (int x = 0; x < w; ++x) {
        row.push_back(static_cast<uint8_t>(x * 50));                     // red
        row.push_back(static_cast<uint8_t>(y * 100));                    // green
        row.push_back(static_cast<uint8_t>(200 - x * 10));               // blue
        if (channels == 4) row.push_back(static_cast<uint8_t>(x * 60));  // alpha, dropped
      }
      rows.push_back(row);
    }
    return rows;
  };
  cases.push_back({"rgb png", MakePng(PngLayout{w, h, 8, PNG_COLOR_TYPE_RGB, false, {}, rgbRows(3)}), 24});
  cases.push_back({"rgba png", MakePng(PngLayout{w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, {}, rgbRows(4)}), 32});

  // The same colours through a palette (one entry per pixel) and through a 1-bit BMP whose two
  // entries are not black and white.
  PngLayout palette{w, h, 8, PNG_COLOR_TYPE_PALETTE, false, {}, {}};
  // Indices and palette entries are produced in the same loop order, so index y * 5 + x points to
  // the entry just added. The 15 pixels use indices 0 to 14.
  for (int y = 0; y < h; ++y) {
    Bytes row;
    for (int x = 0; x < w; ++x) {
      row.push_back(static_cast<uint8_t>(y * w + x));
      palette.palette.push_back(
          png_color{static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 100), static_cast<uint8_t>(200 - x * 10)});
    }
    palette.rows.push_back(row);
  }
  cases.push_back({"palette png", MakePng(palette), 8});
  return cases;
}

TEST(LoadPictureAsBgr24BottomUp, EveryDepthGivesTheSameRows) {
  TempFolder dir;
  for (const ConvertCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so it must be written before either loader opens it.
    const std::filesystem::path path = dir / "p.png";
    WriteBytes(path, c.file);
    CImage check;
    ASSERT_EQ(check.Load(Wide(path).c_str()), S_OK);
    // Confirms that the case really enters at its intended depth; otherwise several cases could
    // test the same conversion unnoticed.
    EXPECT_EQ(check.GetBPP(), c.expectBpp);

    std::vector<uint8_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(LoadPictureAsBgr24BottomUp(Wide(path).c_str(), &out, &w, &h));
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 3);
    // Each row is 5 * 3 = 15 bytes rounded up to 16, and there are three rows.
    ASSERT_EQ(out.size(), 16u * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(At(out, w, h, x, y), (Bgra{static_cast<uint8_t>(200 - x * 10), static_cast<uint8_t>(y * 100),
                                             static_cast<uint8_t>(x * 50), 255}));
      // Byte 15 is the single padding byte of a row, and it must be zero rather than left
      // undefined.
      EXPECT_EQ(out[static_cast<size_t>(y) * 16 + 15], 0) << "padding";
    }
  }
}

TEST(LoadPictureAsBgr24BottomUp, OneBitAndGreyGoThroughTheirTables) {
  TempFolder dir;
  // 1-bit BMP, 9 wide: bit set at even columns of the top row only.
  BmpLayout bmp{9, 2, 1, 0, 40, {}, {RGBQUAD{10, 20, 30, 0}, RGBQUAD{200, 150, 100, 0}}, {}};
  // Nine 1-bit pixels need two bytes, and BMP rows are padded to four. Rows are given in file
  // order, so the bottom one is added first.
  bmp.rows.push_back(Bytes{0, 0, 0, 0});        // bottom row
  bmp.rows.push_back(Bytes{0xAA, 0x80, 0, 0});  // top row: 1 0 1 0 1 0 1 0 | 1
  WriteBytes(dir / "one.bmp", MakeBmp(bmp));
  std::vector<uint8_t> out;
  int w = 0, h = 0;
  ASSERT_TRUE(LoadPictureAsBgr24BottomUp(Wide(dir / "one.bmp").c_str(), &out, &w, &h));
  // 9 * 3 = 27 bytes round up to 28 per row, so two rows give 56.
  ASSERT_EQ(out.size(), Stride(9, 24) * 2);
  for (int x = 0; x < 9; ++x) {
    // A set bit selects the second palette entry and a clear bit the first. Neither is black or
    // white, so a converter that ignored the table would fail here.
    EXPECT_EQ(At(out, w, h, x, 0), (x % 2 == 0 ? Bgra{200, 150, 100, 255} : Bgra{10, 20, 30, 255})) << x;
    EXPECT_EQ(At(out, w, h, x, 1), (Bgra{10, 20, 30, 255})) << x;
  }

  Bytes grey(8 * 8, 90);
  WriteBytes(dir / "grey.jpg", MakeJpeg(8, 8, 1, JCS_GRAYSCALE, grey));
  ASSERT_TRUE(LoadPictureAsBgr24BottomUp(Wide(dir / "grey.jpg").c_str(), &out, &w, &h));
  // 8 * 3 = 24 is already a multiple of four, so these rows have no padding.
  ASSERT_EQ(out.size(), 24u * 8);
  const Bgra p = At(out, w, h, 3, 3);
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[1], p[2]);
  // JPEG is lossy, so the grey level may drift slightly, but the three channels must stay equal.
  EXPECT_LE(std::abs(p[0] - 90), 2);
}

TEST(LoadPictureAsBgr24BottomUp, FailureChangesNothing) {
  TempFolder dir;
  const Bytes png = MakePng(PngLayout{4, 4, 8, PNG_COLOR_TYPE_GRAY, false, {}, std::vector<Bytes>(4, Bytes(4, 7))});
  // The PNG signature and the IHDR chunk take 8 + 25 = 33 bytes. Cutting at 40 leaves a valid
  // header with no pixel data, so the failure comes after the size is already readable.
  WriteBytes(dir / "cut.png", Bytes(png.begin(), png.begin() + 40));
  // Recognisable starting values: a loader that cleared or resized its outputs before it was sure
  // of success would alter them.
  std::vector<uint8_t> out = {1, 2, 3};
  int w = 77, h = 88;
  for (const char* name : {"absent.png", "cut.png"}) {
    EXPECT_FALSE(LoadPictureAsBgr24BottomUp(Wide(dir / name).c_str(), &out, &w, &h)) << name;
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(w, 77);
    EXPECT_EQ(h, 88);
  }
  // A null path or a null output buffer is reported as failure.
  EXPECT_FALSE(LoadPictureAsBgr24BottomUp(nullptr, &out, &w, &h));
  EXPECT_FALSE(LoadPictureAsBgr24BottomUp(Wide(dir / "cut.png").c_str(), nullptr, &w, &h));
}

}  // namespace
