// Bad input fails cleanly: truncated and corrupted files, absurd headers, oversized pictures. Every
// buffer handed to the decoder is a heap block of exactly its length, so the sanitizer build catches
// any read past the end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include "SolidPng.h"
#include "gdiplus/PictureSize.h"
#include "temp_folder.h"
#include "tests/PictureFixtures.h"
#include "win32/file_limits.h"

using namespace fixtures;

namespace {

struct Fixture {
  const char* name;
  Bytes file;
  size_t tail;  // trailing bytes a decoder may do without (PNG's IEND, GIF's trailer)
};

Bytes Bmp24(int w, int h) {
  BmpLayout layout{w, h, 24, 0, 40, {}, {}, {}};
  for (int y = 0; y < h; ++y) {
    Bytes row(Stride(w, 24), 0);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7 + y);
    layout.rows.push_back(row);
  }
  return MakeBmp(layout);
}

Bytes Bmp1() {
  BmpLayout layout{19, 4, 1, 0, 40, {}, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}}, {}};
  for (int y = 0; y < 4; ++y) layout.rows.push_back(Bytes{0xA5, static_cast<uint8_t>(y), 0x80, 0});
  return MakeBmp(layout);
}

Bytes PngRgb(int w, int h, bool interlace) {
  PngLayout layout{w, h, 8, PNG_COLOR_TYPE_RGB, interlace, {}, {}};
  for (int y = 0; y < h; ++y) {
    Bytes row(static_cast<size_t>(w) * 3);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 13 + y * 29);
    layout.rows.push_back(row);
  }
  return MakePng(layout);
}

Bytes PngPalette4() {
  PngLayout layout{11, 5, 4, PNG_COLOR_TYPE_PALETTE, true, {}, {}};
  for (int i = 0; i < 16; ++i) layout.palette.push_back(png_color{static_cast<uint8_t>(i * 16), 1, 2});
  for (int y = 0; y < 5; ++y) layout.rows.push_back(Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, static_cast<uint8_t>(y << 4)});
  return MakePng(layout);
}

Bytes JpegRgb(int w, int h, int components = 3, J_COLOR_SPACE space = JCS_RGB) {
  Bytes px(static_cast<size_t>(w) * h * components);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 31);
  return MakeJpeg(w, h, components, space, px, 90);
}

Bytes Gif(int w, int h) {
  GifFrame f{0, 0, w, h, false, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
  for (size_t i = 0; i < f.indices.size(); ++i) f.indices[i] = static_cast<uint8_t>(i % 4);
  return MakeGif(w, h, 0, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, {f});
}

std::vector<Fixture> Fixtures() {
  return {{"bmp24", Bmp24(13, 9), 0},
          {"bmp1", Bmp1(), 0},
          {"png", PngRgb(13, 9, false), 12},
          {"pngInterlacedPalette", PngPalette4(), 12},
          {"jpeg", JpegRgb(24, 17), 0},
          {"jpegGrey", JpegRgb(16, 16, 1, JCS_GRAYSCALE), 0},
          {"gif", Gif(13, 9), 1}};
}

// Decodes an exact-size heap copy; on success walks every byte the picture claims to own.
bool LoadExact(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  CImage img;
  if (img.LoadFromMemory(copy.get(), size) != S_OK) {
    EXPECT_TRUE(img.IsNull());
    return false;
  }
  EXPECT_GE(img.GetWidth(), 1);
  EXPECT_GE(img.GetHeight(), 1);
  EXPECT_LE(img.GetWidth(), 16384);
  EXPECT_LE(img.GetHeight(), 16384);
  unsigned sum = 0;
  const auto stride = static_cast<size_t>(std::abs(img.GetPitch()));
  for (int y = 0; y < img.GetHeight(); ++y) {
    const auto* row = static_cast<const uint8_t*>(img.GetPixelAddress(0, y));
    for (size_t i = 0; i < stride; ++i) sum += row[i];
    if (img.GetBPP() <= 8) {
      for (int x = 0; x < img.GetWidth(); ++x) sum += PixelAt(img, x, y)[0];
    }
  }
  volatile unsigned sink = sum;
  (void)sink;
  return true;
}

TEST(Robustness, FixturesLoadWhole) {
  for (const Fixture& f : Fixtures()) EXPECT_TRUE(LoadExact(f.file.data(), f.file.size())) << f.name;
}

TEST(Robustness, EveryTruncationFails) {
  for (const Fixture& f : Fixtures()) {
    ASSERT_GT(f.file.size(), f.tail);
    for (size_t len = 0; len < f.file.size() - f.tail; ++len)
      ASSERT_FALSE(LoadExact(f.file.data(), len)) << f.name << " cut to " << len << " of " << f.file.size();
  }
}

TEST(Robustness, TruncatedFileOnDiskFails) {
  TempFolder dir;
  const Bytes png = PngRgb(13, 9, false);
  const std::filesystem::path path = dir / "cut.png";
  WriteBytes(path, Bytes(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2)));
  CImage img;
  EXPECT_EQ(img.Load(Wide(path).c_str()), E_FAIL);
  EXPECT_TRUE(img.IsNull());
}

TEST(Robustness, RandomCorruptionNeverCrashes) {
  std::mt19937 rng(20240611);
  for (const Fixture& f : Fixtures()) {
    for (int round = 0; round < 400; ++round) {
      Bytes mutated = f.file;
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        // Headers are where the dangerous fields are: aim half of the edits at the first 64 bytes.
        const size_t span = (rng() & 1) ? std::min<size_t>(64, mutated.size()) : mutated.size();
        mutated[rng() % span] = static_cast<uint8_t>(rng());
      }
      LoadExact(mutated.data(), mutated.size());
    }
  }
}

TEST(Robustness, MissingEmptyAndForeignFiles) {
  TempFolder dir;
  CImage img;
  EXPECT_EQ(img.Load(Wide(dir / "absent.png").c_str()), E_FAIL);
  WriteBytes(dir / "empty.png", {});
  EXPECT_EQ(img.Load(Wide(dir / "empty.png").c_str()), E_FAIL);
  WriteBytes(dir / "text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  EXPECT_EQ(img.Load(Wide(dir / "text.png").c_str()), E_FAIL);
  EXPECT_EQ(img.Load(Wide(dir / "").c_str()), E_FAIL);  // the folder itself
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(img.Load(Wide(dir / "pipe.png").c_str()), E_FAIL);  // fails at once, no writer needed
  EXPECT_EQ(img.Load(static_cast<const wchar_t*>(nullptr)), E_FAIL);
  EXPECT_EQ(img.Load(static_cast<const char*>(nullptr)), E_FAIL);
  EXPECT_EQ(img.LoadFromMemory(nullptr, 100), E_FAIL);
  const wchar_t badText[] = {L'a', static_cast<wchar_t>(0xD800), L'.', L'p', L'n', L'g', 0};
  EXPECT_EQ(img.Load(badText), E_FAIL);
  EXPECT_TRUE(img.IsNull());
}

// A BMP header with chosen fields over a small valid body.
Bytes PatchedBmp(const std::vector<std::pair<size_t, uint32_t>>& fields) {
  Bytes b = Bmp24(4, 4);
  for (const auto& [offset, value] : fields) {
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  return b;
}

TEST(Robustness, AbsurdBmpHeadersFail) {
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"width 2^31-1", PatchedBmp({{18, 0x7FFFFFFF}})},
      {"height INT_MIN", PatchedBmp({{22, 0x80000000}})},
      {"65536 x 65536 overflows 32 bits", PatchedBmp({{18, 65536}, {22, 65536}})},
      {"16385 wide", PatchedBmp({{18, 16385}, {22, 1}})},
      {"zero width", PatchedBmp({{18, 0}})},
      {"pixels past the end", PatchedBmp({{10, 0xFFFFFFF0}})},
      {"header larger than the file", PatchedBmp({{14, 0xFFFFFFFF}})},
      {"header size 20", PatchedBmp({{14, 20}})},
      {"2 bits per pixel", PatchedBmp({{28, 2}})},
      {"64 bits per pixel", PatchedBmp({{28, 64}})},
      {"run-length compression", PatchedBmp({{28, 8}, {30, 1}})},
      {"bitfields without masks", PatchedBmp({{28, 32}, {30, 3}})},
      {"8 bits with a palette of 2^32-1 entries", PatchedBmp({{28, 8}, {46, 0xFFFFFFFF}})},
  };
  for (const auto& [name, file] : cases) EXPECT_FALSE(LoadExact(file.data(), file.size())) << name;
}

TEST(Robustness, SideLimitIs16384) {
  // The largest side loads; one more is refused by every decoder.
  const Bytes widest = Bmp24(16384, 1);
  EXPECT_TRUE(LoadExact(widest.data(), widest.size()));
  const std::vector<std::pair<const char*, Bytes>> tooWide = {
      {"bmp", Bmp24(16385, 1)},
      {"png", PngRgb(16385, 1, false)},
      {"jpeg", JpegRgb(16385, 1, 1, JCS_GRAYSCALE)},
      {"gif", Gif(16385, 1)},
  };
  for (const auto& [name, file] : tooWide) EXPECT_FALSE(LoadExact(file.data(), file.size())) << name;
  const Bytes tallPng = PngRgb(1, 16384, false);
  EXPECT_TRUE(LoadExact(tallPng.data(), tallPng.size()));
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(Robustness, HugeClaimedPngWithLittleDataFails) {
  // A header promising 16384 × 16384 RGBA over the body of a one-row file: refused cleanly.
  Bytes file = MakePng(PngLayout{16384, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, {}, {Bytes(16384 * 4, 0)}});
  // IHDR's height is at bytes 20 … 23; its CRC (over bytes 12 … 28) at 29 … 32.
  file[20] = 0;
  file[21] = 0;
  file[22] = 0x40;
  file[23] = 0;
  const uint32_t crc = Crc32(file.data() + 12, 17);
  for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  EXPECT_FALSE(LoadExact(file.data(), file.size()));
}

// A picture of more pixels than a picture may have is refused by its header before a pixel of it
// is decoded: here a real PNG of 16384 x 16384 pixels of one colour, 5 MB on disk and three
// quarters of a gigabyte decoded. The same picture at a size allowed decodes, and every format's
// header gives the size its decoder finds.
TEST(Robustness, APictureOfMorePixelsThanAllowedIsRefusedByItsHeader) {
  const std::string huge = solidpng::Make(16384, 16384, 0, 128, 0);
  int width = 0, height = 0;
  ASSERT_TRUE(ReadPictureSize(huge.data(), huge.size(), &width, &height));
  EXPECT_EQ(width, 16384);
  EXPECT_EQ(height, 16384);
  EXPECT_FALSE(PictureFitsPixels(huge.data(), huge.size(), file_limits::kPicturePixels));
  EXPECT_FALSE(LoadExact(reinterpret_cast<const uint8_t*>(huge.data()), huge.size()));
  TempFolder dir;
  WriteBytes(dir / "huge.png", Bytes(huge.begin(), huge.end()));
  CImage fromFile;
  EXPECT_EQ(fromFile.Load((dir / "huge.png").c_str()), E_FAIL);
  EXPECT_TRUE(fromFile.IsNull());

  const std::string allowed = solidpng::Make(300, 200, 0, 128, 0);
  CImage picture;
  ASSERT_EQ(picture.LoadFromMemory(allowed.data(), allowed.size()), S_OK);
  EXPECT_EQ(picture.GetWidth(), 300);
  EXPECT_EQ(PixelAt(picture, 299, 199), (Bgra{0, 128, 0, 255}));

  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    CImage decoded;
    ASSERT_EQ(decoded.LoadFromMemory(f.file.data(), f.file.size()), S_OK);
    ASSERT_TRUE(ReadPictureSize(f.file.data(), f.file.size(), &width, &height));
    EXPECT_EQ(width, decoded.GetWidth());
    EXPECT_EQ(height, decoded.GetHeight());
  }
  const Bytes text = {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '!', '!'};
  EXPECT_FALSE(ReadPictureSize(text.data(), text.size(), &width, &height));
  EXPECT_TRUE(PictureFitsPixels(text.data(), text.size(), 1)) << "for its decoder to refuse";
}

// The headers alone of a PNG and of a BMP (32-bit sides) declaring width x height.
Bytes PngHeader(uint32_t width, uint32_t height) {
  Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t side : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(side >> shift));
  file.insert(file.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, colour type, methods, a CRC
  return file;
}
Bytes BmpHeader(uint32_t width, uint32_t height) {
  Bytes file(54, 0);
  file[0] = 'B';
  file[1] = 'M';
  file[14] = 40;  // BITMAPINFOHEADER
  for (int i = 0; i < 4; ++i) {
    file[18 + i] = static_cast<uint8_t>(width >> (8 * i));
    file[22 + i] = static_cast<uint8_t>(height >> (8 * i));
  }
  file[26] = 1;
  file[28] = 32;
  return file;
}

// The pixel limit is a count a picture may have: a picture of exactly that many pixels fits and one
// row or column more does not; sides whose product passes 32 bits never wrap round to a small count.
TEST(Robustness, APictureFitsUpToThePixelLimitAndNoSidesWrapRound) {
  ASSERT_EQ(file_limits::kPicturePixels, uint64_t{8192} * 8192);
  const struct {
    uint32_t width, height;
    bool fits;
  } cases[] = {
      {8192, 8192, true},    {8192, 8193, false},   {8193, 8192, false},
      {1, 1, true},          {65536, 65536, false},  // 2^32: 0 in 32 bits
      {65536, 65537, false},                         // 2^32 + 2^16: 65536 in 32 bits
  };
  for (const auto& c : cases) {
    for (const auto& [format, file] :
         {std::pair{"png", PngHeader(c.width, c.height)}, std::pair{"bmp", BmpHeader(c.width, c.height)}}) {
      SCOPED_TRACE(std::string(format) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
      int width = 0, height = 0;
      ASSERT_TRUE(ReadPictureSize(file.data(), file.size(), &width, &height));
      ASSERT_EQ(static_cast<uint32_t>(width), c.width);
      ASSERT_EQ(static_cast<uint32_t>(height), c.height);
      EXPECT_EQ(PictureFitsPixels(file.data(), file.size(), file_limits::kPicturePixels), c.fits);
    }
  }
}

}  // namespace
