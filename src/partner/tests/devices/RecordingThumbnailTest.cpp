// The folder listing under the recordings browser and the thumbnails drawn from recording covers:
// where the cover lands, what is black, and covers that are missing or of a shape that leaves no room.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/RecordingThumbnail.h"
#include "gdiplus/CImage.h"
#include "models/CFindFile.h"
#include "temp_folder.h"
#include "win32/base.h"

namespace {

// Output sizes, not thumbnail sizes: the shape of the output picks the thumbnail, 96 x 72 for
// landscape and 80 x 104 for portrait.
constexpr SIZE kLandscape{1280, 720}, kPortrait{540, 960};

// A cover whose left half is red and right half blue, so a stretch that drops, mirrors or shifts the
// picture shows.
std::wstring WriteCover(const TempFolder& folder, const std::string& name, int width, int height) {
  CImage cover;
  EXPECT_TRUE(cover.Create(width, height, 24));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      auto* p = static_cast<uint8_t*>(cover.GetPixelAddress(x, y));
      p[0] = x < width / 2 ? 0 : 255;  // blue
      p[1] = 0;
      p[2] = x < width / 2 ? 255 : 0;  // red
    }
  const std::wstring path = Utf8ToWide(folder / name);
  EXPECT_EQ(cover.Save(path.c_str()), S_OK);
  return path;
}

struct Thumbnail {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  // Rows are stored one after another. There is no bounds check, so a test has to assert the size
  // before it looks at pixels.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Compares channel by channel, because JPEG shifts colours slightly: with the default tolerance
  // a red of 207 or more still matches 0xFF.
  bool Near(int x, int y, uint32_t rgb, int tolerance = 48) const {
    const uint32_t p = At(x, y);
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > tolerance)
        return false;
    return true;
  }
};

Thumbnail ReadThumbnail(const std::wstring& path) {
  Thumbnail t;
  CImage picture;
  // A picture that cannot be loaded comes back as 0 x 0, which the callers' size assertions catch.
  if (FAILED(picture.Load(path.c_str()))) return t;
  t.width = picture.GetWidth();
  t.height = picture.GetHeight();
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      const auto* p = static_cast<const uint8_t*>(picture.GetPixelAddress(x, y));
      // The bytes lie in the order blue, green, red, so a red pixel stored as 0, 0, 255 becomes
      // 0xFF0000.
      t.pixels.push_back((uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]);
    }
  return t;
}

// Both row bounds are inclusive. The ASSERT leaves only this helper at the first bad pixel, so the
// calling test goes on.
void ExpectBlackRows(const Thumbnail& t, int first, int last) {
  for (int y = first; y <= last; ++y)
    for (int x = 0; x < t.width; ++x) ASSERT_TRUE(t.Near(x, y, 0x000000, 24)) << x << "," << y;
}

TEST(RecordingThumbnail, AWideCoverIsLetterboxedIntoTheLandscapeThumbnail) {
  TempFolder folder;
  const std::wstring cover = WriteCover(folder, "20250101120000000.jpg", 1280, 720);
  const std::wstring thumb = Utf8ToWide(folder / "20250101120000000-bmp.jpg");
  MakeRecordingThumbnail(cover, thumb, kLandscape);
  const Thumbnail t = ReadThumbnail(thumb);
  ASSERT_EQ(t.width, 96);
  ASSERT_EQ(t.height, 72);
  // The picture fills 96 x 44 at (0, 13); JPEG's blur reaches a few rows past its edges.
  ExpectBlackRows(t, 0, 10);
  ExpectBlackRows(t, 60, 71);
  // The picture covers rows 13 to 56, and the loop stays three rows inside either edge. Columns 0
  // to 47 are red and 48 to 95 blue, so 39 and 56 keep clear of the blurred seam.
  for (int y = 16; y <= 53; ++y) {
    EXPECT_TRUE(t.Near(8, y, 0xFF0000)) << y;
    EXPECT_TRUE(t.Near(39, y, 0xFF0000)) << y;
    EXPECT_TRUE(t.Near(56, y, 0x0000FF)) << y;
    EXPECT_TRUE(t.Near(88, y, 0x0000FF)) << y;
  }
}

TEST(RecordingThumbnail, ATallCoverIsPillarboxedIntoThePortraitThumbnail) {
  TempFolder folder;
  const std::wstring cover = WriteCover(folder, "tall.jpg", 540, 960);
  const std::wstring thumb = Utf8ToWide(folder / "tall-bmp.jpg");
  MakeRecordingThumbnail(cover, thumb, kPortrait);
  const Thumbnail t = ReadThumbnail(thumb);
  ASSERT_EQ(t.width, 80);
  ASSERT_EQ(t.height, 104);
  // 36 x 104 at (21, 0): columns 21-38 red, 39-56 blue, the sides black.
  for (int y = 0; y < 104; y += 7) {
    // Columns 17 and 61 stay at least four outside the picture, and 26 and 51 five inside it,
    // again to avoid blurred edges.
    for (int x : {0, 17, 61, 79}) EXPECT_TRUE(t.Near(x, y, 0x000000, 24)) << x << "," << y;
    EXPECT_TRUE(t.Near(26, y, 0xFF0000)) << y;
    EXPECT_TRUE(t.Near(51, y, 0x0000FF)) << y;
  }
}

TEST(RecordingThumbnail, PlacementFollowsTheCoverShapeWithStrictBands) {
  struct Case {
    int coverWidth, coverHeight;
    SIZE output;
    ThumbnailPlacement expected;
  };
  // The expected numbers fit margins that grow with the ratio r of width to height, not a
  // proportional fit. Above 1.5 the margin is (r - 1.5) * 50 rows: 1280 x 720 gives 13.9, so top
  // is 13 and the height is 72 - 27.8, cut to 44. Below 0.8 it is (1 - r) * 50 columns: 540 x 960
  // gives 21.9, so left is 21 and the width is 80 - 43.75, cut to 36.
  const Case cases[] = {
      {1280, 720, kLandscape, {96, 72, 0, 13, 96, 44}},     {540, 960, kPortrait, {80, 104, 21, 0, 36, 104}},
      {1920, 1080, kPortrait, {80, 104, 0, 13, 80, 76}},    {640, 480, kLandscape, {96, 72, 0, 0, 96, 72}},
      {800, 1000, kLandscape, {96, 72, 0, 0, 96, 72}},       // exactly 0.8: stretched over the whole
      {1500, 1000, kLandscape, {96, 72, 0, 0, 96, 72}},      // exactly 1.5
      {720, 720, SIZE{720, 720}, {80, 104, 0, 0, 80, 104}},  // a square output takes the portrait size
      {3000, 1000, kLandscape, {96, 72, 0, 75, 0, 0}},       // wider than about 2.2:1: no room left
      {100, 1000, kLandscape, {96, 72, 45, 0, 6, 72}},
  };
  for (const Case& c : cases) {
    const ThumbnailPlacement p = PlaceRecordingThumbnail(c.coverWidth, c.coverHeight, c.output);
    EXPECT_EQ(p.width, c.expected.width) << c.coverWidth << "x" << c.coverHeight;
    EXPECT_EQ(p.height, c.expected.height) << c.coverWidth << "x" << c.coverHeight;
    EXPECT_EQ(p.left, c.expected.left) << c.coverWidth << "x" << c.coverHeight;
    EXPECT_EQ(p.top, c.expected.top) << c.coverWidth << "x" << c.coverHeight;
    EXPECT_EQ(p.pictureWidth, c.expected.pictureWidth) << c.coverWidth << "x" << c.coverHeight;
    EXPECT_EQ(p.pictureHeight, c.expected.pictureHeight) << c.coverWidth << "x" << c.coverHeight;
  }
}

TEST(RecordingThumbnail, AMissingOrTooWideCoverGivesABlackThumbnail) {
  TempFolder folder;
  struct Case {
    std::wstring cover;
    SIZE output;
    int width, height;
  };
  // The panorama loads but leaves no room: by the margins above, 2.4:1 needs 45 rows at top and
  // bottom, more than the 72 there are. The file broken.jpg exists but cannot be decoded.
  const Case cases[] = {
      {Utf8ToWide(folder / "missing.jpg"), kLandscape, 96, 72},
      {Utf8ToWide(folder / "missing.jpg"), kPortrait, 80, 104},
      {WriteCover(folder, "panorama.jpg", 2400, 1000), kLandscape, 96, 72},  // 2.4:1
      {Utf8ToWide(folder.Write("broken.jpg", "not a picture")), kLandscape, 96, 72},
  };
  for (const Case& c : cases) {
    const std::wstring thumb = Utf8ToWide(folder / "thumb-bmp.jpg");
    // The cases share one path, so the previous thumbnail is removed first; otherwise a call that
    // wrote nothing could pass on the old file.
    std::filesystem::remove(WideToUtf8(thumb));
    MakeRecordingThumbnail(c.cover, thumb, c.output);
    const Thumbnail t = ReadThumbnail(thumb);
    ASSERT_EQ(t.width, c.width) << WideToUtf8(c.cover);
    ASSERT_EQ(t.height, c.height);
    ExpectBlackRows(t, 0, t.height - 1);
  }
}

TEST(FindFile, TheCallerSeesDotDotAndTheNamesButNeverTheOpeningEntry) {
  TempFolder folder;
  folder.Write("b.flv", "");
  folder.Write("a.flv", "");
  CFindFile find;
  std::vector<std::wstring> names;
  bool more = find.FindFirst(Utf8ToWide(folder.path() + "/*.*").c_str(), 0);
  ASSERT_TRUE(more);
  // FindFirst already stands on the opening entry. The loop steps before it reads, which is why
  // this name is not collected.
  EXPECT_EQ(find.GetFilePath(), L".");
  while (more) {
    more = find.FindNext();
    if (more) names.push_back(find.GetFilePath());
  }
  // b.flv was written first, so the expected order is not that of creation.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"..", L"a.flv", L"b.flv"}));
  EXPECT_FALSE(find.FindNext());

  // A second search on the same object, closing twice, and a missing folder.
  ASSERT_TRUE(find.FindFirst(Utf8ToWide(folder.path() + "/*.*").c_str(), 0));
  // This search is closed with entries still unread, and FindNext must then report the end instead
  // of going on.
  find.Close();
  find.Close();
  EXPECT_FALSE(find.FindNext());
  EXPECT_FALSE(find.FindFirst(Utf8ToWide(folder.path() + "/none/*.*").c_str(), 0));
  EXPECT_FALSE(find.FindNext());
}

}  // namespace
